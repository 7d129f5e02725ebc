#pragma once

// Byte streams: the base with read, write, seek and size, and a memory stream. BLOB fields hand out
// streams of their own (see the datasets). Sizes and positions are 64-bit; Read returns the bytes
// actually read.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size();
  // The whole stream from position 0, and a replacement of it.
  std::string ReadAll();
  void WriteAll(const std::string& bytes);
  // Copies `count` bytes from `source` (its whole content from position 0 when count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

// An object that writes itself to a stream and reads itself back (a picture, a document): what a
// parameter or a BLOB field takes its bytes from.
class IStreamPersist {
public:
  virtual ~IStreamPersist() = default;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
};

// Reading, writing and seeking in bytes held in a string at a position: the in-memory streams share
// them. A read past the end gives fewer bytes; a write past the end grows the text with zeros.
int64_t ReadTextBytes(const std::string& text, int64_t& position, void* buffer, int64_t count);
int64_t WriteTextBytes(std::string& text, int64_t& position, const void* buffer, int64_t count);
int64_t SeekTextPosition(const std::string& text, int64_t& position, int64_t offset, TSeekOrigin origin);

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  const std::string& Data() const { return FData; }
  void Clear() {
    FData.clear();
    FPosition = 0;
  }

private:
  std::string FData;
  int64_t FPosition = 0;
};

} // namespace platform
