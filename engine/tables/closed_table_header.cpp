/*
 * Reads a data file's header without opening the table and finds the password that goes with it.
 * ReadClosedDataHeader opens the file just long enough to copy the raw bytes, picks the decoder by
 * the version byte, and then tries the session's passwords. DecodeOldDataHeader turns the older
 * layout into the current header struct, so callers handle one form. Decoding comes before the
 * password search because the digest or the old password is part of the header.
 */
#include "engine/tables/closed_table_header.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_ids.h"
#include "engine/runtime/runtime_lists.h"
#include "engine/storage/engine_file.h"
#include "engine/tables/table_definition.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

namespace old_header {
// Byte positions in a packed layout: NextFreeRecord starts at 9, so fields are unaligned and are
// read through the Get helpers instead of a struct laid over the bytes.
constexpr size_t kUpdateStamp = 0;
constexpr size_t kBlobBlockSize = 4;
constexpr size_t kVersionNum = 8;
constexpr size_t kNextFreeRecord = 9;
constexpr size_t kNextEndingRecord = 13;
constexpr size_t kLastRecordID = 17;
constexpr size_t kRecordLength = 21;
constexpr size_t kFieldCount = 23;
constexpr size_t kBlobFieldCount = 25;
constexpr size_t kLastUpdated = 27;
constexpr size_t kDescription = 35;
constexpr size_t kDescriptionWidth = 51;
constexpr size_t kEncrypted = 86;
constexpr size_t kPassword = 87;
constexpr size_t kPasswordWidth = 16;
constexpr size_t kLanguageID = 103;
constexpr size_t kSortID = 105;
constexpr size_t kUserMajorVersion = 107;
constexpr size_t kUserMinorVersion = 109;
constexpr size_t kLastBlobSignature = 112;
// Description ends at 35 + 51 = 86 and the password at 87 + 16 = 103, where the next fields start;
// a wrong width fails the build.
static_assert(kDescription + kDescriptionWidth == kEncrypted);
static_assert(kPassword + kPasswordWidth == kLanguageID);
} // namespace old_header

// The version that first kept its own last BLOB signature.
constexpr uint8_t kFirstVersionWithBlobSignature = 4;

} // namespace

TDataHeader DecodeOldDataHeader(const uint8_t* src, std::string& password) {
  using namespace old_header;
  uint8_t description[kDescriptionWidth];
  uint8_t scrambled[kPasswordWidth];
  // Both strings are unscrambled in copies, so the caller's raw header stays as it was read.
  std::memcpy(description, src + kDescription, sizeof description);
  std::memcpy(scrambled, src + kPassword, sizeof scrambled);
  const bool encrypted = src[kEncrypted] != 0;
  if (encrypted) {
    ScrambleBuffer(description, sizeof description, kOldTableScrambleFirst, kOldTableScrambleSecond);
    ScrambleBuffer(scrambled, sizeof scrambled, kOldTableScrambleFirst, kOldTableScrambleSecond);
  }
  password = encrypted ? GetShortString(scrambled, sizeof scrambled) : std::string();

  TDataHeader header;
  header.UpdateStamp = GetInt32(src + kUpdateStamp);
  header.VersionNum = kTableVersion;
  header.FileSignature = DataEngine().SignatureDigest().Bytes;
  header.NextFreeRecord = GetInt32(src + kNextFreeRecord);
  header.NextEndingRecord = GetInt32(src + kNextEndingRecord);
  header.LastRecordID = GetInt32(src + kLastRecordID);
  header.LastAutoIncID = header.LastRecordID;
  header.RecordCount = 0;
  header.RecordLength = GetFixed16(src + kRecordLength);
  header.FieldCount = GetFixed16(src + kFieldCount);
  header.BlobFieldCount = GetFixed16(src + kBlobFieldCount);
  // A block size of 500 becomes 504.
  header.BlobBlockSize = RoundUpToEight(GetInt32(src + kBlobBlockSize));
  // Versions that did not store the last signature get an estimate: 2 BLOB fields and a
  // NextEndingRecord of 101 give 2 x 100 = 200. The lower bound of 0 keeps a NextEndingRecord of 0
  // from giving a negative signature, and the product is formed in 64 bits.
  header.LastBlobSignature =
      src[kVersionNum] >= kFirstVersionWithBlobSignature
          ? GetInt32(src + kLastBlobSignature)
          : static_cast<int32_t>(static_cast<int64_t>(header.BlobFieldCount) *
                                 std::max<int64_t>(0, static_cast<int64_t>(header.NextEndingRecord) - 1));
  header.IndexPageSize = 4096;
  header.LastUpdated = GetDouble(src + kLastUpdated);
  header.Description = GetShortString(description, sizeof description);
  header.Encrypted = encrypted;
  header.LocaleID =
      static_cast<int32_t>(MakeLocaleID(GetFixed16(src + kLanguageID), GetFixed16(src + kSortID)));
  header.UserMajorVersion = GetFixed16(src + kUserMajorVersion);
  header.UserMinorVersion = GetFixed16(src + kUserMinorVersion);
  return header;
}

TDataHeader ReadClosedDataHeader(TDataSession& session, const std::string& fileName,
                                 const TErrorContext& context, std::string& password, bool inMemory) {
  uint8_t raw[data_header::kSize] = {};
  int32_t bytesRead = 0;
  {
    TEngineFile file(DataEngine().FileLists());
    file.SetFileName(fileName);
    file.SetInMemory(inMemory);
    file.SetReadOnly(true);
    file.OpenFile();
    // The guard lives inside the try block, so the file section is released before CloseFile runs,
    // on success and on failure alike.
    try {
      TFileSectionGuard guard(file);
      file.Seek(0, 0);
      bytesRead = file.Read(raw, sizeof raw, true);
    } catch (...) {
      file.CloseFile();
      throw;
    }
    file.CloseFile();
  }
  // The version byte is looked up at one offset for both formats, since the format is not known
  // until it is read. A file too short to hold it counts as version 0xFF.
  const uint8_t version =
      bytesRead > static_cast<int32_t>(data_header::kVersionNum) ? raw[data_header::kVersionNum] : 0xFF;
  if (!DataEngine().ValidVersion(version))
    RaiseError(QORVAN_BADSIGNATURE, context);

  TDataHeader header;
  std::string oldPassword;
  if (version == kTableVersion) {
    if (bytesRead < static_cast<int32_t>(data_header::kSize))
      RaiseError(QORVAN_BADSIGNATURE, context);
    header = DecodeDataHeader(raw);
    // Tested for the current format alone: the old decoder fills in the engine's own signature, so
    // a test there would compare it with itself.
    if (header.FileSignature != DataEngine().SignatureDigest().Bytes &&
        header.FileSignature != kDefaultSignatureDigest)
      RaiseError(QORVAN_BADSIGNATURE, context);
  } else {
    if (bytesRead < static_cast<int32_t>(kOldDataHeaderSize))
      RaiseError(QORVAN_BADSIGNATURE, context);
    header = DecodeOldDataHeader(raw, oldPassword);
    // The decoder gives the header as the upgrade will write it; a closed table reports the format
    // its file is in, so a caller can tell that it needs the upgrade.
    header.VersionNum = version;
  }

  password.clear();
  if (!header.Encrypted)
    return header;
  TMD5Digest digest;
  digest.Bytes = header.Digest;
  // A current header holds a digest, so the session looks for a password that matches it; an old
  // header holds the password itself, so the session is asked whether it knows that one. Each
  // password the callback supplies leads to another try, and the loop ends with a match or when
  // AskForPassword returns false.
  for (;;) {
    if (version == kTableVersion) {
      if (const TDataPassword* known = session.FindPasswordByDigest(digest)) {
        password = known->Password().Reveal();
        return header;
      }
    } else if (session.CheckForPassword(oldPassword)) {
      password = oldPassword;
      return header;
    }
    if (!session.AskForPassword())
      RaiseError(QORVAN_NOTSUFFTABLERIGHTS, context);
  }
}

} // namespace qorvan
