#pragma once

// The backup file: chosen tables of one database copied into one file. This header is the one home of
// the format. Integers are little-endian; a short text is a length byte and that many 8-bit characters.
//
//   file:     signature (16) | version (8) | created (8) | description (short text)
//             | table count (4) | table names (count short texts) | count table sections
//   section:  data file name (short text) | BLOB field count (4) | data size (8) | data copy
//             | index file name (short text) | index size (8) | index copy
//             | BLOB file name (short text) | BLOB size (8) | BLOB copy     (only with BLOB fields)
//
//   signature  the engine's SignatureDigest; a reader also accepts the digest of "QORVAN_SIG"
//   version    a Currency (the 64-bit integer 44300 for 4.43); readers skip it
//   created    a local date-time (double)
//   names      each table name without its data extension
//   copies     file copies in the compressed copy format (compressed_copy_format.h), each as long as
//              its stated size once expanded
//
// TBackupReader reads one field at a time and checks every length, count and size against the bytes
// left in the file and the limits below: a bad one raises 12036 (the backup file is not valid) with the
// backup file's name, never a read past the file or a huge allocation.

#include "engine/runtime/date_time.h"
#include "engine/runtime/md5.h"
#include "engine/storage/engine_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

namespace backup_file {
inline constexpr size_t kSignatureSize = 16;
inline constexpr size_t kVersionSize = 8;
inline constexpr size_t kCreatedSize = 8;
inline constexpr size_t kCountSize = 4;
inline constexpr size_t kBlobFieldCountSize = 4;
inline constexpr size_t kFileSizeSize = 8;
inline constexpr size_t kMaxShortText = 255;
// 4.43 as a Currency: the value times 10,000.
inline constexpr int64_t kVersion = 44300;
// A database holds at most this many tables (its lock file's table list).
inline constexpr int32_t kMaxTables = 4096;
// A data file has at most this many BLOB fields.
inline constexpr int32_t kMaxBlobFields = 256;
// Signature, version, created, an empty description and a table count.
inline constexpr size_t kMinHeadSize = kSignatureSize + kVersionSize + kCreatedSize + 1 + kCountSize;
} // namespace backup_file

// The head of a backup file: everything before the first table section.
struct TBackupHead {
  TMD5Digest Signature;
  int64_t Version = backup_file::kVersion;
  TDateTime Created = 0;
  std::string Description;
  std::vector<std::string> TableNames;
};

// The head of one file of a table section.
struct TBackupFileEntry {
  std::string FileName; // without folder
  int64_t Size = 0;     // of the file, before compression
};

// Writes the head at the file's position. Texts longer than 255 characters are cut. Raises 9218.
void WriteBackupHead(TEngineFile& file, const TBackupHead& head);

// Write the heads of a section's files: the data file with the table's BLOB field count, then the
// index and BLOB files. Raise 9218.
void WriteBackupDataEntry(TEngineFile& file, const TBackupFileEntry& entry, int32_t blobFieldCount);
void WriteBackupFileEntry(TEngineFile& file, const TBackupFileEntry& entry);

// Reads a backup file field by field from its position, raising 12036 (named after the backup file)
// for anything the format does not allow; the transfers themselves raise 9217.
class TBackupReader {
public:
  TBackupReader(TEngineFile& file, std::string backupName);

  // Reads the head; refuses a signature that neither the engine's digest nor the default one matches,
  // a table count outside 0..kMaxTables or beyond the bytes left, and table names that are not plain.
  TBackupHead ReadHead();
  // Reads a section's data file name and BLOB field count (0..kMaxBlobFields).
  TBackupFileEntry ReadDataEntry(int32_t& blobFieldCount);
  // Reads the name and size of the section's next file. Names must be plain file names and sizes may
  // not be negative.
  TBackupFileEntry ReadFileEntry();
  // Checks, without moving, that a copy of `size` bytes can start at the position: a plain copy needs
  // that many bytes left, a compressed one at least its marker and level.
  void CheckCopy(int64_t size);
  // The bytes left after the position.
  int64_t Remaining();
  // Raises 12036 for this backup file.
  [[noreturn]] void Invalid() const;

private:
  void ReadExactly(void* buffer, size_t count);
  std::string ReadShortText();
  int32_t ReadInt32();
  int64_t ReadInt64();

  TEngineFile& FFile;
  std::string FBackupName;
  int64_t FFileSize;
};

// True when the digest is one a backup file may carry under this engine.
bool AcceptedBackupSignature(const TMD5Digest& digest);

} // namespace qorvan
