/*
 * Builds the whole-stream operations from the virtual Read, Write, Seek and SetSize, and adds a
 * memory stream whose bytes live in a string. The memory stream forwards to three free functions
 * that take the position by reference and move it themselves. Reading and writing share that one
 * position, so bytes just written are read back only after a seek.
 */
#include "platform/data/streams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

int64_t TStream::Size() {
  int64_t position = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  // Measuring has moved the position to the end, so the caller's position is put back.
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

std::string TStream::ReadAll() {
  int64_t size = Size();
  std::string bytes(static_cast<size_t>(size), '\0');
  SetPosition(0);
  int64_t got = Read(bytes.data(), size);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return bytes;
}

void TStream::WriteAll(const std::string& bytes) {
  SetSize(0);
  SetPosition(0);
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // Size restores the position it finds, so after this rewind the loop starts at byte 0.
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<char> chunk(65536);
  int64_t copied = 0;
  while (copied < count) {
    int64_t n = std::min<int64_t>(count - copied, static_cast<int64_t>(chunk.size()));
    int64_t got = source.Read(chunk.data(), n);
    // A short read is an error, not an early end; chunks copied before it stay written.
    if (got != n) {
      throw std::runtime_error("Stream read error");
    }
    if (Write(chunk.data(), got) != got) {
      throw std::runtime_error("Stream write error");
    }
    copied += got;
  }
  return copied;
}

int64_t ReadTextBytes(const std::string& text, int64_t& position, void* buffer, int64_t count) {
  if (count <= 0 || position >= static_cast<int64_t>(text.size()) || position < 0) {
    return 0;
  }
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(text.size()) - position);
  std::memcpy(buffer, text.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int64_t WriteTextBytes(std::string& text, int64_t& position, const void* buffer, int64_t count) {
  if (count <= 0 || position < 0) {
    return 0;
  }
  // A position past the end leaves a gap of zeros: with 3 bytes, position 5 and count 2 the text
  // grows to 7 bytes, bytes 3 and 4 being zero.
  if (position + count > static_cast<int64_t>(text.size())) {
    text.resize(static_cast<size_t>(position + count), '\0');
  }
  std::memcpy(text.data() + position, buffer, static_cast<size_t>(count));
  position += count;
  return count;
}

// The result is not clamped to the text; reads and writes check the position themselves.
int64_t SeekTextPosition(const std::string& text, int64_t& position, int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::soBeginning:
    position = offset;
    break;
  case TSeekOrigin::soCurrent:
    position += offset;
    break;
  case TSeekOrigin::soEnd:
    position = static_cast<int64_t>(text.size()) + offset;
    break;
  }
  return position;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  return ReadTextBytes(FData, FPosition, buffer, count);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  return WriteTextBytes(FData, FPosition, buffer, count);
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekTextPosition(FData, FPosition, offset, origin);
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  // After shrinking, the position may not stay beyond the new end.
  FPosition = std::min(FPosition, static_cast<int64_t>(FData.size()));
}

} // namespace platform
