/*
 * Writes and parses the fixed-layout records that frame the table copies in a backup; the copied
 * file contents themselves pass through other code. The free functions emit a head or an entry
 * head at the file's current position, and TBackupReader takes the same fields back in the same
 * order, so a change on one side needs its mirror on the other. Its field readers go through
 * ReadExactly, which compares the request with Remaining before touching the file. Calls must
 * follow the file layout, since nothing here seeks to a section.
 */
#include "engine/storage/backup_file_format.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/path_names.h"
#include "engine/storage/compressed_copy_format.h"
#include "engine/storage/data_file_format.h"
#include "engine/storage/storage_environment.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

using namespace backup_file;

namespace {

void WriteShortText(TEngineFile& file, const std::string& text) {
  // The cut keeps the length within its single byte: a text of 300 characters is stored as the
  // byte 255 and its first 255 characters.
  const size_t length = std::min(text.size(), kMaxShortText);
  const uint8_t lengthByte = static_cast<uint8_t>(length);
  file.Write(&lengthByte, 1);
  if (length > 0)
    file.Write(text.data(), static_cast<int32_t>(length));
}

} // namespace

bool AcceptedBackupSignature(const TMD5Digest& digest) {
  return SameMD5Digest(digest, StorageEnvironment().SignatureDigest()) ||
         digest.Bytes == kDefaultSignatureDigest;
}

void WriteBackupHead(TEngineFile& file, const TBackupHead& head) {
  // The fixed fields go out in one write: signature at offset 0, version at 16, created at 24, 32
  // bytes in all. The signature is taken from the head as given, so the caller must have filled in
  // one that AcceptedBackupSignature allows.
  uint8_t fixed[kSignatureSize + kVersionSize + kCreatedSize];
  std::memcpy(fixed, head.Signature.data(), kSignatureSize);
  PutInt64(fixed + kSignatureSize, head.Version);
  PutDouble(fixed + kSignatureSize + kVersionSize, head.Created);
  file.Write(fixed, sizeof fixed);
  WriteShortText(file, head.Description);
  uint8_t count[kCountSize];
  PutInt32(count, static_cast<int32_t>(head.TableNames.size()));
  file.Write(count, sizeof count);
  for (const std::string& name : head.TableNames)
    WriteShortText(file, name);
}

void WriteBackupDataEntry(TEngineFile& file, const TBackupFileEntry& entry, int32_t blobFieldCount) {
  WriteShortText(file, entry.FileName);
  // The BLOB field count sits at offset 0 and the size at offset 4, the order in which
  // ReadDataEntry takes them back.
  uint8_t fixed[kBlobFieldCountSize + kFileSizeSize];
  PutInt32(fixed, blobFieldCount);
  PutInt64(fixed + kBlobFieldCountSize, entry.Size);
  file.Write(fixed, sizeof fixed);
}

void WriteBackupFileEntry(TEngineFile& file, const TBackupFileEntry& entry) {
  WriteShortText(file, entry.FileName);
  uint8_t size[kFileSizeSize];
  PutInt64(size, entry.Size);
  file.Write(size, sizeof size);
}

// The file size is taken once here and all later bounds rest on it, so the file must keep its
// length, and must outlive the reader, which holds a reference.
TBackupReader::TBackupReader(TEngineFile& file, std::string backupName)
    : FFile(file), FBackupName(std::move(backupName)), FFileSize(file.GetSize()) {
}

void TBackupReader::Invalid() const {
  TErrorContext context;
  context.TableName = FBackupName;
  RaiseError(QORVAN_BADSIGNATURE, context);
}

int64_t TBackupReader::Remaining() {
  return std::max<int64_t>(0, FFileSize - FFile.GetPos());
}

void TBackupReader::ReadExactly(void* buffer, size_t count) {
  // Checking first makes a file that ends too early raise the invalid-backup error instead of a
  // read error. Invalid does not return, so the read below is reached only when enough bytes are
  // left.
  if (static_cast<int64_t>(count) > Remaining())
    Invalid();
  if (count > 0)
    FFile.Read(buffer, static_cast<int32_t>(count));
}

std::string TBackupReader::ReadShortText() {
  uint8_t length = 0;
  ReadExactly(&length, 1);
  // The length comes from one byte, so a damaged value can allocate no more than 255 characters
  // before ReadExactly checks it.
  std::string text(length, '\0');
  ReadExactly(text.data(), length);
  return text;
}

int32_t TBackupReader::ReadInt32() {
  uint8_t bytes[4];
  ReadExactly(bytes, sizeof bytes);
  return GetInt32(bytes);
}

int64_t TBackupReader::ReadInt64() {
  uint8_t bytes[8];
  ReadExactly(bytes, sizeof bytes);
  return GetInt64(bytes);
}

TBackupHead TBackupReader::ReadHead() {
  TBackupHead head;
  ReadExactly(head.Signature.data(), kSignatureSize);
  // The signature is tested before any other field is interpreted, so a foreign file stops here.
  if (!AcceptedBackupSignature(head.Signature))
    Invalid();
  head.Version = ReadInt64();
  uint8_t created[kCreatedSize];
  ReadExactly(created, sizeof created);
  head.Created = GetDouble(created);
  head.Description = ReadShortText();
  const int32_t count = ReadInt32();
  // Every name takes at least its length byte, so a count beyond the bytes left cannot be right.
  if (count < 0 || count > kMaxTables || count > Remaining())
    Invalid();
  // Reserving is bounded because the count has already been held to kMaxTables.
  head.TableNames.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string name = ReadShortText();
    if (!IsPlainTableName(name))
      Invalid();
    head.TableNames.push_back(std::move(name));
  }
  return head;
}

TBackupFileEntry TBackupReader::ReadDataEntry(int32_t& blobFieldCount) {
  TBackupFileEntry entry;
  entry.FileName = ReadShortText();
  if (!IsPlainTableName(entry.FileName, kMaxShortText))
    Invalid();
  blobFieldCount = ReadInt32();
  if (blobFieldCount < 0 || blobFieldCount > kMaxBlobFields)
    Invalid();
  entry.Size = ReadInt64();
  if (entry.Size < 0)
    Invalid();
  return entry;
}

TBackupFileEntry TBackupReader::ReadFileEntry() {
  TBackupFileEntry entry;
  entry.FileName = ReadShortText();
  if (!IsPlainTableName(entry.FileName, kMaxShortText))
    Invalid();
  entry.Size = ReadInt64();
  if (entry.Size < 0)
    Invalid();
  return entry;
}

void TBackupReader::CheckCopy(int64_t size) {
  const int64_t left = Remaining();
  uint8_t marker[compressed_copy::kMarkerSize];
  bool compressed = false;
  if (left >= static_cast<int64_t>(compressed_copy::kMarkerSize)) {
    const int64_t position = FFile.GetPos();
    FFile.Read(marker, sizeof marker);
    // The peek at the marker must be undone, because the copy is still to be read from its first
    // byte.
    FFile.Seek(position, 0);
    compressed = std::memcmp(marker, compressed_copy::kMarker.data(), sizeof marker) == 0;
  }
  // A compressed copy may be shorter than the size it expands to, so that size can't be held
  // against the bytes left. With 300 bytes left and a size of 1000, a plain copy is refused, while
  // a compressed one needs just its head. Too few bytes for a marker counts as plain, so an empty
  // copy at the end of the file passes.
  if (compressed ? left < static_cast<int64_t>(compressed_copy::kHeadSize) : left < size)
    Invalid();
}

} // namespace qorvan
