/*
 * Copies whole files and embedded copies between shared files, either raw or as a marker, a level
 * byte and a run of sized compressed chunks. Writing goes through one loop that reads the source
 * in pieces; reading first looks for the marker and then takes chunks or raw pieces. The sections
 * of both files are held during a copy. Failures come back as negative codes, while exceptions
 * pass through after files opened here are closed. A successful restore ends the target at the
 * last byte written.
 */
#include "engine/storage/file_copy.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/storage/compressed_copy_format.h"
#include "engine/storage/storage_environment.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

namespace {

using namespace compressed_copy;

constexpr int32_t kReadError = -static_cast<int32_t>(QORVAN_READERR);
constexpr int32_t kWriteError = -static_cast<int32_t>(QORVAN_WRITEERR);
constexpr int32_t kDamaged = -static_cast<int32_t>(QORVAN_BADSIGNATURE);

// Holds the file sections of both files of a copy.
class TCopySections {
public:
  // The first file is locked before the second and released after it. When both are the same
  // object the second pointer stays null, so that its section is taken and given back once.
  TCopySections(TBaseFile& a, TBaseFile* b) : FA(a), FB(b != &a ? b : nullptr) {
    FA.LockFileSection();
    if (FB)
      FB->LockFileSection();
  }
  ~TCopySections() {
    if (FB)
      FB->UnlockFileSection();
    FA.UnlockFileSection();
  }

private:
  TBaseFile& FA;
  TBaseFile* FB;
};

// Reports percentages in steps of the progress setting.
class TProgress {
public:
  TProgress(const TCopyProgress& progress, std::string name) : FProgress(progress), FName(std::move(name)) {}
  void Report(int percent) {
    if (FProgress.Callback)
      FProgress.Callback(FProgress.ClientData, FName, percent);
  }
  void Advance(int64_t done, int64_t total) {
    if (total <= 0)
      return;
    const int percent = static_cast<int>(std::min<int64_t>(done * 100 / total, 100));
    // The step counts from the last percentage reported here, not from round multiples: with a
    // step of 10, a jump to 23 is reported and the next report waits for 33. A step of 0 or less
    // acts as 1, so no percentage is repeated by this method.
    if (percent >= FLast + std::max(1, FProgress.ProgressPercent)) {
      FLast = percent;
      Report(percent);
    }
  }

private:
  TCopyProgress FProgress;
  std::string FName;
  int FLast = 0;
};

bool WriteAll(TBaseFile& to, int32_t handle, const void* data, size_t count) {
  return to.Write(handle, data, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

// Reads exactly `count` bytes: the count read, -1 on failure.
int32_t ReadSome(TBaseFile& from, int32_t handle, void* data, int32_t count) {
  return from.Read(handle, data, count);
}

// Reads the marker and level at the position; false (position restored) for a raw copy.
bool ReadHead(TBaseFile& from, int32_t handle) {
  // A seek by 0 from the current position only asks where the handle stands, so that a raw copy
  // can be read again from its first byte after the failed test.
  const int64_t start = from.Seek(handle, 0, 1);
  uint8_t head[kHeadSize];
  if (ReadSome(from, handle, head, kMarkerSize) == static_cast<int32_t>(kMarkerSize) &&
      std::memcmp(head, kMarker.data(), kMarkerSize) == 0 &&
      ReadSome(from, handle, head + kMarkerSize, 1) == 1)
    return true;
  from.Seek(handle, start, 0);
  return false;
}

// Reads one chunk: 1 with `out` filled, 0 at the end (a size of 0 or nothing left), or a negated code.
int32_t ReadChunk(TBaseFile& from, int32_t handle, std::vector<uint8_t>& stored, std::vector<uint8_t>& out) {
  uint8_t sizeField[kChunkSizeField];
  const int32_t got = ReadSome(from, handle, sizeField, kChunkSizeField);
  if (got < 0)
    return kReadError;
  if (got == 0)
    return 0;
  if (got < static_cast<int32_t>(kChunkSizeField))
    return kDamaged;
  const int32_t size = GetInt32(sizeField);
  // A size below 1 ends the chunks normally, while one above the limit is refused before the
  // buffer is sized from it.
  if (size < 1)
    return 0;
  if (size > static_cast<int32_t>(kMaxChunkSize))
    return kDamaged;
  stored.resize(size);
  const int32_t read = ReadSome(from, handle, stored.data(), size);
  if (read < 0)
    return kReadError;
  if (read < size)
    return kDamaged;
  // A chunk holds one piece of the source: anything longer was not written by a copy. The limit
  // keeps a hostile chunk from inflating far past a piece before it is refused.
  out = StorageEnvironment().DecompressBlock(stored.data(), stored.size(), kPieceSize + 1);
  if (out.size() > kPieceSize)
    return kDamaged;
  return 1;
}

// Reads the source from position 0 but writes the target where its handle stands, and neither
// writes an end mark nor cuts the target off. This is what lets a copy be embedded between other
// data; whoever reads it back from there must know the uncompressed length.
int32_t WriteCopy(TBaseFile& from, int32_t fromHandle, TBaseFile& to, int32_t toHandle, int compression,
                  const TCopyProgress& progress) {
  TCopySections sections(from, &to);
  TProgress report(progress, from.FileName());
  report.Report(0);
  if (compression != 0) {
    uint8_t head[kHeadSize];
    std::memcpy(head, kMarker.data(), kMarkerSize);
    head[kLevelOffset] = static_cast<uint8_t>(compression);
    if (!WriteAll(to, toHandle, head, kHeadSize))
      return kWriteError;
  }
  const int64_t size = from.GetFileSize();
  from.Seek(fromHandle, 0, 0);
  std::vector<uint8_t> piece(kPieceSize);
  int64_t done = 0;
  for (;;) {
    const int32_t count = from.Read(fromHandle, piece.data(), static_cast<int32_t>(kPieceSize));
    if (count < 0)
      return kReadError;
    if (count > 0) {
      if (compression != 0) {
        const std::vector<uint8_t> chunk =
            StorageEnvironment().CompressBlock(piece.data(), count, compression);
        uint8_t sizeField[kChunkSizeField];
        PutInt32(sizeField, static_cast<int32_t>(chunk.size()));
        if (!WriteAll(to, toHandle, sizeField, kChunkSizeField) ||
            !WriteAll(to, toHandle, chunk.data(), chunk.size()))
          return kWriteError;
      } else if (!WriteAll(to, toHandle, piece.data(), count)) {
        return kWriteError;
      }
      done += count;
      report.Advance(done, size);
    }
    // A piece shorter than asked for means the end. A source of exactly two pieces therefore takes
    // a third read, which gives 0 and writes nothing.
    if (count < static_cast<int32_t>(kPieceSize))
      break;
  }
  report.Report(100);
  return 0;
}

// Ends the target right after what the copy wrote, so that an older, longer file leaves nothing behind.
int32_t EndTarget(TBaseFile& to, int32_t toHandle) {
  return to.Write(toHandle, nullptr, 0) < 0 ? kWriteError : 0;
}

// Reads (and, with a target, writes) an embedded copy of totalBytes.
int32_t ReadEmbedded(TBaseFile* to, int32_t toHandle, TBaseFile& from, int32_t fromHandle, int64_t totalBytes,
                     const TCopyProgress* progress) {
  TCopySections sections(from, to);
  TProgress report(progress ? *progress : TCopyProgress{}, to ? to->FileName() : std::string());
  report.Report(0);
  const bool compressed = ReadHead(from, fromHandle);
  if (to)
    to->Seek(toHandle, 0, 0);
  int64_t done = 0;
  if (compressed) {
    std::vector<uint8_t> stored, out;
    while (done < totalBytes) {
      const int32_t result = ReadChunk(from, fromHandle, stored, out);
      if (result < 0)
        return result;
      if (result == 0)
        break;
      if (to && !WriteAll(*to, toHandle, out.data(), out.size()))
        return kWriteError;
      done += static_cast<int64_t>(out.size());
      report.Advance(done, totalBytes);
    }
    // Chunks are taken whole, so the sum can pass totalBytes when the stated length does not fall
    // on the end of a chunk.
    if (done > totalBytes)
      return kDamaged;
  } else {
    std::vector<uint8_t> piece(kPieceSize);
    while (done < totalBytes) {
      // Asking for no more than what is left keeps the handle from running into the data after the
      // copy: with 10 bytes left, 10 are requested, not a full piece.
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(totalBytes - done, kPieceSize));
      const int32_t count = from.Read(fromHandle, piece.data(), want);
      if (count < 0)
        return kReadError;
      if (count == 0)
        break;
      if (to && !WriteAll(*to, toHandle, piece.data(), count))
        return kWriteError;
      done += count;
      report.Advance(done, totalBytes);
    }
  }
  if (done < totalBytes)
    return kReadError; // the copy stopped before its stated length
  if (to) {
    if (const int32_t result = EndTarget(*to, toHandle); result < 0)
      return result;
  }
  report.Report(100);
  return 0;
}

} // namespace

int32_t CopyToHandle(TBaseFile& from, int32_t fromHandle, TBaseFile& to, int32_t toHandle, int compression,
                     const TCopyProgress& progress) {
  return WriteCopy(from, fromHandle, to, toHandle, compression, progress);
}

int32_t CopyToFile(TSharedFileLists& lists, TBaseFile& from, int32_t fromHandle, bool toIsMemory,
                   const std::string& toName, int compression, const TCopyProgress& progress) {
  TBaseFile* to = nullptr;
  const int32_t handle = lists.CreateFile(toName, to, {.InMemory = toIsMemory});
  if (handle < 0)
    return handle;
  int32_t result;
  try {
    result = WriteCopy(from, fromHandle, *to, handle, compression, progress);
  } catch (...) {
    // Compression can throw out of WriteCopy, and the handle must be given back then too.
    lists.CloseFile(to, toIsMemory, handle);
    throw;
  }
  lists.CloseFile(to, toIsMemory, handle);
  return result;
}

int32_t CopyFromFile(TSharedFileLists& lists, TBaseFile& to, int32_t toHandle, bool fromIsMemory,
                     const std::string& fromName, const TCopyProgress& progress) {
  TBaseFile* from = nullptr;
  bool marked = false, readOnly = true;
  const int32_t handle =
      lists.OpenFile(fromName, from, marked, readOnly, {.InMemory = fromIsMemory, .Exclusive = true});
  if (handle < 0)
    return handle;
  int32_t result = 0;
  try {
    // The sections live inside the try block so that they are released before CloseFile, which can
    // destroy the source object; unlocking after that would touch a freed file.
    TCopySections sections(*from, &to);
    TProgress report(progress, to.FileName());
    report.Report(0);
    int64_t size = from->GetFileSize();
    from->Seek(handle, 0, 0);
    const bool compressed = ReadHead(*from, handle);
    // The chunks do not state the uncompressed length of the whole, so progress is measured in
    // stored bytes, and the head, already read, is taken off the total.
    if (compressed)
      size -= kHeadSize;
    to.Seek(toHandle, 0, 0);
    int64_t done = 0;
    if (compressed) {
      std::vector<uint8_t> stored, out;
      for (;;) {
        const int32_t chunk = ReadChunk(*from, handle, stored, out);
        // 0 is the regular end of the chunks and leaves the result at success; a negative code is
        // passed on.
        if (chunk <= 0) {
          result = chunk;
          break;
        }
        if (!WriteAll(to, toHandle, out.data(), out.size())) {
          result = kWriteError;
          break;
        }
        done += kChunkSizeField + stored.size();
        report.Advance(done, size);
      }
    } else {
      std::vector<uint8_t> piece(kPieceSize);
      for (;;) {
        const int32_t count = from->Read(handle, piece.data(), static_cast<int32_t>(kPieceSize));
        if (count < 0) {
          result = kReadError;
          break;
        }
        if (count > 0 && !WriteAll(to, toHandle, piece.data(), count)) {
          result = kWriteError;
          break;
        }
        done += count;
        report.Advance(done, size);
        if (count < static_cast<int32_t>(kPieceSize))
          break;
      }
    }
    // The target is cut only after a full copy; after a failure it keeps what was written so far
    // and possibly older bytes behind it.
    if (result == 0)
      result = EndTarget(to, toHandle);
    if (result == 0)
      report.Report(100);
  } catch (...) {
    lists.CloseFile(from, fromIsMemory, handle);
    throw;
  }
  lists.CloseFile(from, fromIsMemory, handle);
  return result;
}

int32_t CopyFromHandle(TBaseFile& to, int32_t toHandle, TBaseFile& from, int32_t fromHandle,
                       int64_t totalBytes, const TCopyProgress& progress) {
  return ReadEmbedded(&to, toHandle, from, fromHandle, totalBytes, &progress);
}

int32_t SkipFromHandle(TBaseFile& from, int32_t fromHandle, int64_t totalBytes) {
  return ReadEmbedded(nullptr, 0, from, fromHandle, totalBytes, nullptr);
}

} // namespace qorvan
