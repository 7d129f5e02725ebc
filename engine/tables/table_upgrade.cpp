// Upgrading a table of an older version through a cursor (table_upgrade.h): the three files are
// converted into a new table in the rewrite location, swapped in together with the old files kept
// under the upgrade extensions, and the table is then repaired, which counts the records, links the
// free records and builds the indexes.

#include "engine/tables/table_upgrade.h"

#include "engine/core/backup_steps.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/index/index_file_format.h"
#include "engine/index/index_page.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/convert_error.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/text_routines.h"
#include "engine/runtime/user_date_time_text.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/closed_table_header.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_rules.h"
#include "engine/tables/table_definition.h"
#include "engine/tables/table_rewrite.h"
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qorvan {

namespace {

// Turns the definitions, records, index header and BLOB blocks of an older table into the current
// layouts. UpgradeTable checks the cursor and the old header, then drives one TTableUpgrade
// through Data, Index and Blobs, in that order. Data must come first: it settles the old record
// length, the BLOB field count and block size, and collects the BLOB references that Blobs depends
// on. Offsets and sizes read from the old files are tested against the record or file they point
// into, and a misfit ends the upgrade as a corrupt header. UpgradeValueText stands apart from the
// class and rewrites locale-bound limits and defaults in a form that no longer depends on the
// locale.
const char* const kVersionText = "4.00";
const std::string kLatest = std::string("latest table version ") + kVersionText;

// These are the values of the header's version byte, which FVersion holds, with the table version
// beside each. The code compares the byte, so a 1.08 table is recognised by 3. The constants rise
// with the versions, which lets one comparison imply another: a table with character casing (4)
// also has long definitions (3).
constexpr uint8_t kFirstVersionWithLongDefinitions = 3; // 1.08
constexpr uint8_t kFirstVersionWithCharCase = 4;        // 2.00
constexpr uint8_t kFirstVersionWithBcd = 5;             // 3.00
constexpr uint8_t kFirstVersionWithBlockNumbers = 5;    // 3.00
constexpr uint8_t kFirstVersionWithBlobSignatures = 4;  // 2.00
constexpr uint8_t kFirstVersionWithTextIndex = 5;       // 3.00
constexpr uint8_t kFirstVersionWithKeyCompression = 3;  // 1.08
constexpr uint8_t kVersionWithOldValueTexts = 4;        // up to 2.00

constexpr int64_t kOldPageSize = 4096;
constexpr int64_t kOldBlobHeaderSize = 512;
// Position of the encryption flag in the old data header. UpgradeTable tests it before any new
// file is created.
constexpr uint8_t kOldEncryptedOffset = 86;

// Where the items of an old field definition lie in the two layouts.
struct TOldFieldLayout {
  size_t Size, StoredDecimals, Offset, Required, CharCase, Minimum, Maximum, Default;
};
// In the short layout the stored decimals share byte 87 with the field's own decimals, while the
// long layout gives them byte 89. The 0 for CharCase is a placeholder that is not read, because
// casing starts at version byte 4 and those tables use the long layout.
constexpr TOldFieldLayout kShortFieldLayout{265, 87, 88, 90, 0, 92, 143, 194};
constexpr TOldFieldLayout kLongFieldLayout{768, 89, 90, 92, 93, 94, 145, 196};
constexpr size_t kOldNameWidth = 31, kOldTextWidth = 51;

struct TOldIndexLayout {
  size_t HeaderSize, DefinitionSize, KeySize, KeySizeWidth, Descending, CaseInsensitive, Unique, Compression,
      KeyFieldCount, KeyFields;
};
// KeySizeWidth tells Index() whether the key size is one byte or two. The 0 for Compression is a
// placeholder: compression is read from version byte 3 on, and that is also where the long layout
// begins.
constexpr TOldIndexLayout kShortIndexLayout{2560, 76, 31, 1, 32, 33, 34, 0, 35, 36};
constexpr TOldIndexLayout kLongIndexLayout{4096, 120, 31, 2, 33, 34, 35, 36, 37, 54};
// The count and the definitions start at 13 and 14 in both header forms. The other offsets lie
// beyond the 2,560 bytes of the short header, so they may be read from a long one only. The text
// index items sit where a long definition at position 32 would have them: 14 + 32 * 120 = 3854,
// plus 37 gives 3891 and plus 54 gives 3908.
constexpr size_t kOldIndexCount = 13, kOldIndexDefinitions = 14, kOldTextKeyFieldCount = 3891,
                 kOldTextKeyFields = 3908, kOldTextFirstPage = 3950, kOldAutoPrimary = 3978;
constexpr int kOldKeyFields = 16;

// One old field: its new definition and where its value lay in an old record.
struct TOldField {
  // After Data() has laid out the fields, Field.Offset is the place in the new record and
  // OldOffset the one in the old record. Mixing them up reads or writes the wrong bytes.
  TFieldDefinition Field;
  uint16_t OldOffset = 0;
  // Decimals the old fixed-size decimal was stored with. ConvertRecord hands them to
  // CurrencyToBcd, apart from the Decimals of the new definition.
  uint8_t StoredDecimals = 0;
  int BlobOrdinal = 0; // 1 for the table's first BLOB field
};

// Plain A-Z casing: the words and names compared here are plain ASCII.
std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// Bytes an old record gives the field from its old offset on (null byte included, except for an
// auto-increment field, which has none).
uint32_t OldValueBytes(const TOldField& old, uint8_t version) {
  const TFieldDefinition& field = old.Field;
  if (IsAutoInc(field))
    return field.DataSize;
  if (field.DataType == dtBlob)
    return version < kFirstVersionWithBlobSignatures ? 1 + 4 : 1 + 8;
  if (field.DataType == dtBcd && version < kFirstVersionWithBcd)
    return 1 + 8;
  return 1u + field.DataSize;
}

// A BLOB file position of the older versions (a byte offset, 0 for none) as a block number.
int32_t BlockFromOffset(int32_t offset, int32_t oldBlockSize) {
  if (offset <= 0)
    return 0;
  return (offset - static_cast<int32_t>(kOldBlobHeaderSize)) / oldBlockSize + 1;
}

// A BLOB reference of an upgraded record: where its first-block value lies in the new data file.
struct TBlobReference {
  // File offset of the four-byte block number itself, behind the field's null byte, so that
  // RewriteChains can replace the number without reading the record again.
  int64_t Position = 0;
  int32_t FirstBlock = 0;
  int32_t Signature = 0;
  // Taken from the status byte of the old record. The chain of a deleted record is not followed.
  bool Deleted = false;
};

// The files of one upgrade: the old ones read exclusively, the new ones created in the rewrite location.
class TTableUpgrade {
public:
  TTableUpgrade(TDataCursor& cursor, TDataDirectory& directory, const std::string& tableName, uint8_t version,
                const uint8_t* oldHeader, TDataDirectory& target, const std::string& targetName)
      : FCursor(cursor), FDirectory(directory), FTableName(tableName), FVersion(version), FTarget(target),
        FTargetName(targetName) {
    // The old header is copied, but the cursor and both directories are held by reference and must
    // outlive this object.
    std::memcpy(FOldHeader, oldHeader, kOldDataHeaderSize);
    FContext.TableName = cursor.ProperTableName();
    FContext.DatabaseName = directory.ProperDataDirectoryName();
  }

  void Data(TEngineFile& oldData);
  void Index();
  void Blobs();

private:
  std::string OldName(const std::string& extension) const {
    const TDataEngine& engine = DataEngine();
    return RemoveFileExt(FDirectory.DataTableFileName(FTableName), engine.DataExtension) + extension;
  }
  std::string NewName(const std::string& extension) const {
    return FTarget.Directory() + FTargetName + extension;
  }
  // With mustExist false a missing file yields a null pointer instead of an error, and Index() and
  // Blobs() then leave their part out. The old files are opened read-only, so a failed conversion
  // leaves their contents as they were.
  std::unique_ptr<TEngineFile> OpenOld(const std::string& extension, bool mustExist) {
    auto file = std::make_unique<TEngineFile>(FDirectory.FileLists());
    file->SetFileName(OldName(extension));
    file->SetInMemory(FDirectory.InMemory());
    file->SetExclusive(true);
    file->SetReadOnly(true);
    if (!mustExist && !file->Exists())
      return nullptr;
    file->OpenFile();
    return file;
  }
  std::unique_ptr<TEngineFile> CreateNew(const std::string& extension) {
    auto file = std::make_unique<TEngineFile>(FTarget.FileLists());
    file->SetFileName(NewName(extension));
    file->SetInMemory(FTarget.InMemory());
    file->SetExclusive(true);
    file->CreateFile();
    return file;
  }
  [[noreturn]] void Corrupt() const { RaiseError(QORVAN_HEADERCORRUPT, FContext); }
  void Step(const std::string& step, int64_t done, int64_t total) {
    // The percentage is cut down to a whole number, so 1 of 3 reports 33. A total of zero counts
    // as finished, which also avoids dividing by it.
    FCursor.DoSteppedProgress(step, static_cast<uint16_t>(total > 0 ? done * 100 / total : 100));
  }

  // Needs FOldRecordLength, so Data() sets that before it reads the first definition.
  TOldField ReadOldField(const uint8_t* raw, const TLocaleSettings& settings);
  void ConvertRecord(const uint8_t* old, uint8_t* record, int64_t recordIndex);
  void CopyBlocks(TEngineFile& oldBlobs, TEngineFile& newBlobs, int64_t count);
  int32_t RewriteChains(TEngineFile& oldBlobs, TEngineFile& newBlobs, int64_t count);
  void CopyTextParamPages(TEngineFile& oldIndex, TEngineFile& newIndex, int32_t firstPage,
                          TIndexHeader& header);

  TDataCursor& FCursor;
  TDataDirectory& FDirectory;
  std::string FTableName;
  uint8_t FVersion;
  uint8_t FOldHeader[kOldDataHeaderSize];
  TDataDirectory& FTarget;
  std::string FTargetName;
  TErrorContext FContext;
  // Filled by Data() in the order of the definitions and used by ConvertRecord for every record.
  std::vector<TOldField> FFields;
  // One entry for each BLOB field value whose block number is not zero, deleted records included.
  // Data() gathers them while writing records, and RewriteChains reads them when the block size
  // has to change.
  std::vector<TBlobReference> FBlobReferences;
  int32_t FOldBlockSize = 0;
  int32_t FOldRecordLength = 0;
  uint16_t FBlobFieldCount = 0;
  uint16_t FRecordLength = 0;
};

// Decodes one raw definition and calculates its new data size. The order matters: the type code is
// checked before the value texts and sizes that depend on it, and the size is calculated before
// the old value's extent is tested. A BCD field of nine bytes in a 50-byte record may start at 41
// at the latest.
TOldField TTableUpgrade::ReadOldField(const uint8_t* raw, const TLocaleSettings& settings) {
  const TOldFieldLayout& layout =
      FVersion >= kFirstVersionWithLongDefinitions ? kLongFieldLayout : kShortFieldLayout;
  TOldField old;
  TFieldDefinition& field = old.Field;
  field.FieldNum = GetFixed16(raw + 0);
  field.FieldName = GetShortString(raw + 2, kOldNameWidth);
  field.Description = GetShortString(raw + 33, kOldTextWidth);
  field.DataType = raw[84];
  field.SubType = raw[85];
  // A BLOB subtype other than plain, memo or graphic is turned into plain instead of failing the
  // upgrade.
  if (field.DataType == dtBlob && field.SubType != stPlain && field.SubType != stMemo &&
      field.SubType != stGraphic)
    field.SubType = stPlain;
  field.Length = raw[86];
  field.Decimals = raw[87];
  old.StoredDecimals = raw[layout.StoredDecimals];
  old.OldOffset = GetFixed16(raw + layout.Offset);
  field.Required = raw[layout.Required] != 0;
  field.CharCase = FVersion >= kFirstVersionWithCharCase ? raw[layout.CharCase] : 0;
  field.Minimum = GetShortString(raw + layout.Minimum, kOldTextWidth);
  field.Maximum = GetShortString(raw + layout.Maximum, kOldTextWidth);
  field.Default = GetShortString(raw + layout.Default, kOldTextWidth);
  if (!IsDataTypeCode(field.DataType))
    Corrupt();
  if (FVersion <= kVersionWithOldValueTexts) {
    field.Minimum = UpgradeValueText(field.Minimum, field.DataType, settings);
    field.Maximum = UpgradeValueText(field.Maximum, field.DataType, settings);
    field.Default = UpgradeValueText(field.Default, field.DataType, settings);
  }
  CalcFieldDataSize(field);
  CalcFieldDataDecimals(field);
  // The old value must lie inside the old record behind its 9-byte prefix.
  if (old.OldOffset < 9 ||
      old.OldOffset + OldValueBytes(old, FVersion) > static_cast<uint32_t>(FOldRecordLength))
    Corrupt();
  // This limit applies only to the old eight-byte decimals, the one case in which ConvertRecord
  // uses the stored decimals.
  if (field.DataType == dtBcd && FVersion < kFirstVersionWithBcd && old.StoredDecimals > 32)
    Corrupt();
  return old;
}

// Writes the new data file: header, definitions, then the records. The old record length and block
// size must be known before the definitions are read, and the whole new layout before the first
// record is converted, because every new position is calculated from it.
void TTableUpgrade::Data(TEngineFile& oldData) {
  const std::string table = FCursor.ProperTableName();
  std::string unusedPassword;
  TDataHeader header = DecodeOldDataHeader(FOldHeader, unusedPassword);
  FOldRecordLength = GetFixed16(FOldHeader + 21);
  FOldBlockSize = GetInt32(FOldHeader + 4);
  const uint16_t fieldCount = header.FieldCount;
  if (fieldCount > kMaxFieldCount || FOldRecordLength < 9)
    Corrupt();

  // Field definitions, converted under the locale's number formats.
  const size_t oldDefinitionSize =
      FVersion >= kFirstVersionWithLongDefinitions ? kLongFieldLayout.Size : kShortFieldLayout.Size;
  std::vector<uint8_t> rawDefinitions(oldDefinitionSize * fieldCount);
  if (!rawDefinitions.empty())
    oldData.ReadAt(kOldDataHeaderSize, rawDefinitions.data(), static_cast<int32_t>(rawDefinitions.size()));
  // The limits and defaults were written in the formats of the table's own locale, so they are
  // read with the settings of the locale in its header.
  const TLocaleSettings settings = GetDefaultLocaleSettings(header.LocaleID);
  const std::string fieldStep = "Upgrading field definitions for " + table;
  FFields.clear();
  for (uint16_t i = 0; i < fieldCount; ++i) {
    TOldField old = ReadOldField(rawDefinitions.data() + i * oldDefinitionSize, settings);
    const std::string upper = AsciiUpper(old.Field.FieldName);
    // The comparison ignores case, while the new name keeps the old spelling: RecordID becomes
    // _RecordID. The result is cut to the longest name allowed, since the added underscore can
    // push it past that.
    if (upper == "RECORDID" || upper == "RECORDHASH") {
      const std::string oldName = old.Field.FieldName;
      old.Field.FieldName = ("_" + oldName).substr(0, kMaxFieldNameLength);
      FCursor.DoLog("Field name '" + oldName + "'" + " is a reserved field name and has been changed to " +
                    "'" + "_" + oldName + "'");
    }
    // BLOB fields are numbered from 1 in definition order. ConvertRecord uses the number to make
    // up signatures, so it has to be fixed before any record is converted.
    if (old.Field.DataType == dtBlob)
      old.BlobOrdinal = ++FBlobFieldCount;
    FFields.push_back(std::move(old));
    Step(fieldStep, i + 1, fieldCount);
  }
  if (FBlobFieldCount > kMaxBlobFieldCount)
    Corrupt();
  if (FBlobFieldCount > 0 && FOldBlockSize < static_cast<int32_t>(block_header::kSize))
    Corrupt();
  std::vector<TFieldDefinition> fields;
  for (const TOldField& old : FFields)
    fields.push_back(old.Field);
  // The new record can be longer than the old one: an auto-increment field gains a null byte, and
  // the oldest BLOB references gain four bytes for a signature. The length is therefore tested
  // against the maximum in 64 bits before it is narrowed to 16.
  const int64_t recordLength = LayOutFields(fields.data(), fields.size());
  if (recordLength > static_cast<int64_t>(record_layout::kMaxRecordLength))
    RaiseError(QORVAN_RECTOOBIG, FContext);
  // The definitions were laid out in a separate contiguous array; copying them back is what gives
  // the entries of FFields their new offsets.
  for (size_t i = 0; i < fields.size(); ++i)
    FFields[i].Field = fields[i];
  FRecordLength = static_cast<uint16_t>(recordLength);

  header.RecordLength = FRecordLength;
  header.FieldCount = fieldCount;
  header.BlobFieldCount = FBlobFieldCount;
  std::vector<uint8_t> out(data_header::kSize + field_definition::kSize * fieldCount, 0);
  EncodeDataHeader(header, out.data());
  for (uint16_t i = 0; i < fieldCount; ++i)
    EncodeFieldDefinition(fields[i], out.data() + data_header::kSize + i * field_definition::kSize);
  auto newData = CreateNew(DataEngine().DataExtension);
  newData->WriteAt(0, out.data(), static_cast<int32_t>(out.size()));
  FCursor.DoLog("Field definitions of " + table + " upgraded to " + kLatest);

  // Records.
  const int64_t count = std::max<int64_t>(0, static_cast<int64_t>(header.NextEndingRecord) - 1);
  const int64_t firstOld =
      static_cast<int64_t>(kOldDataHeaderSize) + static_cast<int64_t>(rawDefinitions.size());
  const int64_t firstNew = static_cast<int64_t>(out.size());
  // A count the file cannot hold is a damaged header, not a reason to read on until the reads fail.
  if (firstOld + count * FOldRecordLength > oldData.GetSize())
    Corrupt();
  // Holds pointers into the fields vector, which must not grow or be replaced while records are
  // being hashed.
  TRecordFields hashFields;
  for (const TFieldDefinition& field : fields)
    hashFields.push_back(&field);
  std::vector<uint8_t> old(static_cast<size_t>(FOldRecordLength)), record(FRecordLength);
  const std::string recordStep = "Upgrading records for " + table;
  for (int64_t index = 1; index <= count; ++index) {
    oldData.ReadAt(firstOld + (index - 1) * FOldRecordLength, old.data(), FOldRecordLength);
    ConvertRecord(old.data(), record.data(), index);
    const int64_t position = firstNew + (index - 1) * FRecordLength;
    // Runs on the converted record, so the block number and signature are already in their new
    // form. With the first record at 2000, a record length of 100 and a field offset of 30, the
    // reference of record 3 lies at 2000 + 200 + 30 + 1 = 2231.
    for (const TOldField& entry : FFields) {
      const uint8_t* value = record.data() + entry.Field.Offset;
      if (entry.Field.DataType == dtBlob && GetInt32(value + 1) != 0)
        FBlobReferences.push_back(
            {position + entry.Field.Offset + 1, GetInt32(value + 1), GetInt32(value + 5), old[0] != 0});
    }
    // The hash goes in after the conversion because it is calculated over the fields at their new
    // offsets.
    PutRecordHash(record.data(),
                  CalcRecordHash(hashFields, record.data(), record.size(), FBlobFieldCount > 0, false));
    newData->WriteAt(firstNew + (index - 1) * FRecordLength, record.data(), FRecordLength);
    Step(recordStep, index, count);
  }
  if (!newData->Flush())
    RaiseError(QORVAN_WRITEERR, FContext);
  // The file must be closed here, since RewriteChains may open it again in exclusive mode to
  // change block numbers.
  newData->CloseFile();
  FCursor.DoLog(std::to_string(count) + " records of " + table + " upgraded to " + kLatest);
}

void TTableUpgrade::ConvertRecord(const uint8_t* old, uint8_t* record, int64_t recordIndex) {
  // The buffer is reused from record to record. Without clearing it, a null decimal, of which only
  // the null byte is copied below, would keep bytes of the record before it.
  std::memset(record, 0, FRecordLength);
  // Takes over the start of the record up to where the hash begins in the new layout; Data() adds
  // the hash afterwards.
  std::memcpy(record, old, record_layout::kHash);
  for (const TOldField& entry : FFields) {
    const TFieldDefinition& field = entry.Field;
    const uint8_t* from = old + entry.OldOffset;
    uint8_t* to = record + field.Offset;
    if (IsAutoInc(field)) {
      // The old value has no null byte and starts right at the old offset, so the new null byte is
      // set to 1 and the value moves one byte along.
      to[0] = 1;
      std::memcpy(to + 1, from, field.DataSize);
    } else if (field.DataType == dtBlob) {
      to[0] = from[0];
      if (FVersion >= kFirstVersionWithBlobSignatures)
        std::memcpy(to + 1, from + 1, 8);
      else
        std::memcpy(to + 1, from + 1, 4);
      // The number is converted in place, after the copy. Tables of version byte 4 have signatures
      // but still store offsets, so they take the eight-byte copy above and this step as well.
      if (FVersion < kFirstVersionWithBlockNumbers)
        PutInt32(to + 1, BlockFromOffset(GetInt32(to + 1), FOldBlockSize));
      // Tables without signatures get one that differs for each record and BLOB field. With 3 BLOB
      // fields, the second one of record 5 gets (5 - 1) * 3 + 2 = 14. CopyBlocks does not put this
      // number into the blocks, and UpgradeTable has the repair run with FixBlobSignatures set.
      if (FVersion < kFirstVersionWithBlobSignatures)
        PutInt32(to + 5, static_cast<int32_t>((recordIndex - 1) * FBlobFieldCount + entry.BlobOrdinal));
    } else if (field.DataType == dtBcd && FVersion < kFirstVersionWithBcd) {
      to[0] = from[0];
      if (from[0] != 0)
        CurrencyToBcd(DecodeOldDecimal(static_cast<int64_t>(GetInt64(from + 1))), entry.StoredDecimals,
                      to + 1);
    } else {
      // For the remaining types the null byte and value have the same form in both records.
      // ReadOldField has already tested that these bytes lie inside the old record.
      std::memcpy(to, from, 1u + field.DataSize);
    }
  }
}

// Carries over the definitions, but of the pages just the chain that starts at the text index's
// first page. The new file is described as empty and its header is written before the pages, so
// CopyTextParamPages has to write the header again.
void TTableUpgrade::Index() {
  auto oldIndex = OpenOld(DataEngine().IndexExtension, false);
  if (!oldIndex)
    return;
  const std::string table = FCursor.ProperTableName();
  const bool longForm = FVersion >= kFirstVersionWithLongDefinitions;
  const TOldIndexLayout& layout = longForm ? kLongIndexLayout : kShortIndexLayout;
  std::vector<uint8_t> raw(layout.HeaderSize);
  oldIndex->ReadAt(0, raw.data(), static_cast<int32_t>(raw.size()));
  // Counts the secondary indexes; the primary one at position 0 comes on top. In the short form a
  // count of 32 needs 14 + 33 * 76 = 2522 of the 2,560 bytes and fits, while 33 would need 2598
  // and is refused.
  const uint8_t indexCount = raw[kOldIndexCount];
  // The definitions must fit the old header (and the slots of the new one).
  if (indexCount > kMaxSecondaryIndexes ||
      kOldIndexDefinitions + (indexCount + 1u) * layout.DefinitionSize > layout.HeaderSize)
    Corrupt();

  TIndexHeader header;
  header.UpdateStamp = GetInt32(raw.data());
  header.VersionNum = kTableVersion;
  header.FileSignature = DataEngine().SignatureDigest().Bytes;
  header.NextFreePage = 0;
  // Page numbers start at 1, so this describes a file without pages. CopyTextParamPages raises it
  // when there are pages to copy.
  header.NextEndingPage = 1;
  header.IndexCount = indexCount;
  std::array<TIndexDefinition, kIndexSlots> definitions{};
  const std::string step = "Upgrading index definitions for " + table;
  for (uint8_t position = 0; position <= indexCount; ++position) {
    const uint8_t* src = raw.data() + kOldIndexDefinitions + position * layout.DefinitionSize;
    TIndexDefinition& definition = definitions[position];
    // The name is cut to the new maximum first, and the length below is taken from the cut name so
    // that the two agree.
    definition.IndexName = GetShortString(src, kOldNameWidth).substr(0, kMaxIndexNameLength);
    definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
    definition.KeySize = layout.KeySizeWidth == 1 ? src[layout.KeySize] : GetFixed16(src + layout.KeySize);
    definition.KeyDescending = src[layout.Descending] != 0;
    definition.KeyCaseInsensitive = src[layout.CaseInsensitive] != 0;
    definition.KeyUnique = src[layout.Unique] != 0;
    definition.KeyCompressionType = FVersion >= kFirstVersionWithKeyCompression ? src[layout.Compression] : 0;
    definition.KeyFieldCount = src[layout.KeyFieldCount];
    if (definition.KeyFieldCount > kOldKeyFields || definition.KeyCompressionType > kcFull)
      Corrupt();
    // An old index had one direction for its whole key, while the new definition has one per key
    // field, so the flag is spread over all of them.
    for (int i = 0; i < kMaxKeyFields; ++i)
      definition.KeyDescendingFields[i] = definition.KeyDescending;
    for (int i = 0; i < kOldKeyFields; ++i)
      definition.KeyFields[i] = GetFixed16(src + layout.KeyFields + 2 * i);
    if (position > 0)
      Step(step, position, indexCount);
  }
  // A primary index without key fields is the automatic one.
  if ((longForm && raw[kOldAutoPrimary] != 0) || definitions[0].KeyFieldCount == 0)
    definitions[0] = AutoPrimaryIndexDefinition();
  // Refers to the slot inside the definitions array, so the changes below reach the file. It is
  // filled after the loop over the old definitions and replaces whatever that may have left in
  // this slot.
  TIndexDefinition& text = definitions[kTextIndexPos];
  text = DefaultTextIndexDefinition();
  int32_t textFirstPage = 0;
  if (FVersion >= kFirstVersionWithTextIndex) {
    text.KeyFieldCount = raw[kOldTextKeyFieldCount];
    if (text.KeyFieldCount > kOldKeyFields)
      Corrupt();
    for (int i = 0; i < kOldKeyFields; ++i)
      text.KeyFields[i] = GetFixed16(raw.data() + kOldTextKeyFields + 2 * i);
    textFirstPage = GetInt32(raw.data() + kOldTextFirstPage);
    // CopyTextParamPages puts the first page of the chain at page 1, so the root can be entered
    // before the copy is made.
    if (textFirstPage != 0)
      header.DataRootPages[kTextIndexPos] = 1;
  }

  auto newIndex = CreateNew(DataEngine().IndexExtension);
  std::vector<uint8_t> out(kIndexFileHeaderSize, 0);
  EncodeIndexHeader(header, out.data());
  for (int slot = 0; slot < kIndexSlots; ++slot)
    EncodeIndexDefinition(definitions[slot],
                          out.data() + index_header::kSize + slot * index_definition::kSize);
  newIndex->WriteAt(0, out.data(), static_cast<int32_t>(out.size()));
  FCursor.DoLog("Index definitions of " + table + " upgraded to " + kLatest);
  if (textFirstPage != 0)
    CopyTextParamPages(*oldIndex, *newIndex, textFirstPage, header);
  if (!newIndex->Flush())
    RaiseError(QORVAN_WRITEERR, FContext);
  newIndex->CloseFile();
  oldIndex->CloseFile();
}

// A chain of old pages 7, 3, 9 becomes pages 1, 2, 3 with the links 2, 3 and 0, and the next
// ending page becomes 4. Page 0 of the old file holds the header, so a chain may not lead there
// except as its end mark.
void TTableUpgrade::CopyTextParamPages(TEngineFile& oldIndex, TEngineFile& newIndex, int32_t firstPage,
                                       TIndexHeader& header) {
  // Each page moves to the next free place of the new file, and its link to the place of the next one.
  const int64_t pagesInFile = oldIndex.GetSize() / kOldPageSize;
  std::vector<uint8_t> page(kOldPageSize);
  int32_t copied = 0;
  for (int64_t old = firstPage; old != 0;) {
    if (old < 1 || old >= pagesInFile || copied >= pagesInFile)
      Corrupt(); // outside the file, or a chain that runs in a circle
    oldIndex.ReadAt(old * kOldPageSize, page.data(), static_cast<int32_t>(kOldPageSize));
    // The old link has to be read before the new one is written over the same bytes.
    old = GetInt32(page.data() + kPageRightNumberOffset);
    ++copied;
    PutInt32(page.data() + kPageRightNumberOffset, old != 0 ? copied + 1 : 0);
    newIndex.WriteAt(kIndexFileHeaderSize + (copied - 1) * kOldPageSize, page.data(),
                     static_cast<int32_t>(kOldPageSize));
  }
  // The caller's header is updated and written a second time; without this the new file would
  // still claim to have no pages.
  header.NextEndingPage = copied + 1;
  uint8_t raw[index_header::kSize];
  EncodeIndexHeader(header, raw);
  newIndex.WriteAt(0, raw, sizeof raw);
}

// Relies on the BLOB field count, block size and references left by Data(). Returning when there
// are no BLOB fields also keeps an unchecked block size away from the divisions below.
void TTableUpgrade::Blobs() {
  if (FBlobFieldCount == 0)
    return;
  auto oldBlobs = OpenOld(DataEngine().BlobExtension, false);
  if (!oldBlobs)
    return;
  const std::string table = FCursor.ProperTableName();
  uint8_t raw[kOldBlobHeaderSize];
  oldBlobs->ReadAt(0, raw, sizeof raw);
  const bool offsets = FVersion < kFirstVersionWithBlockNumbers;
  TBlobHeader header;
  header.UpdateStamp = GetInt32(raw);
  header.VersionNum = kTableVersion;
  header.FileSignature = DataEngine().SignatureDigest().Bytes;
  header.NextFreeBlock = GetInt32(raw + 25);
  header.NextEndingBlock = GetInt32(raw + 29);
  if (offsets) {
    // Converted by the same rule as block links. With blocks of 512 bytes, an ending offset of
    // 5632 becomes (5632 - 512) / 512 + 1 = 11, which stands for ten blocks.
    header.NextFreeBlock = BlockFromOffset(header.NextFreeBlock, FOldBlockSize);
    header.NextEndingBlock = BlockFromOffset(header.NextEndingBlock, FOldBlockSize);
  }
  const int64_t count = std::max<int64_t>(0, static_cast<int64_t>(header.NextEndingBlock) - 1);
  if (kOldBlobHeaderSize + count * FOldBlockSize > oldBlobs->GetSize())
    Corrupt();
  FCursor.DoLog("BLOB header of " + table + " upgraded to " + kLatest);
  auto newBlobs = CreateNew(DataEngine().BlobExtension);
  uint8_t out[blob_header::kSize];
  EncodeBlobHeader(header, out);
  newBlobs->WriteAt(0, out, sizeof out);
  int64_t written = count;
  // When the block size is a multiple of eight, the blocks keep their size and numbers, so the
  // references in the records and the list of free blocks stay valid. Any other size is rounded
  // up, 100 to 104 for example, and the chains must be laid out anew.
  if (FOldBlockSize % 8 == 0)
    CopyBlocks(*oldBlobs, *newBlobs, count);
  else
    written = RewriteChains(*oldBlobs, *newBlobs, count);
  if (!newBlobs->Flush())
    RaiseError(QORVAN_WRITEERR, FContext);
  newBlobs->CloseFile();
  oldBlobs->CloseFile();
  FCursor.DoLog(std::to_string(written) + " BLOB blocks of " + table + " upgraded to " + kLatest);
}

// Copies free and used blocks alike, each to its old number. In tables that stored offsets, both
// links of a block are turned into numbers; the rest of the block is untouched.
void TTableUpgrade::CopyBlocks(TEngineFile& oldBlobs, TEngineFile& newBlobs, int64_t count) {
  const bool offsets = FVersion < kFirstVersionWithBlockNumbers;
  std::vector<uint8_t> block(static_cast<size_t>(FOldBlockSize));
  const std::string step = "Upgrading BLOB blocks for " + FCursor.ProperTableName();
  for (int64_t index = 1; index <= count; ++index) {
    oldBlobs.ReadAt(kOldBlobHeaderSize + (index - 1) * FOldBlockSize, block.data(), FOldBlockSize);
    if (offsets) {
      PutInt32(block.data() + block_header::kPrevNumber,
               BlockFromOffset(GetInt32(block.data() + block_header::kPrevNumber), FOldBlockSize));
      PutInt32(block.data() + block_header::kNextNumber,
               BlockFromOffset(GetInt32(block.data() + block_header::kNextNumber), FOldBlockSize));
    }
    newBlobs.WriteAt(static_cast<int64_t>(blob_header::kSize) + (index - 1) * FOldBlockSize, block.data(),
                     FOldBlockSize);
    Step(step, index, count);
  }
}

// Readers take every block of a chain but the last as full, so blocks cannot simply grow to the new
// size: each record's chain is read whole and written again in blocks of the new size, and the record
// is given its new first block. The old free blocks are left behind.
int32_t TTableUpgrade::RewriteChains(TEngineFile& oldBlobs, TEngineFile& newBlobs, int64_t count) {
  const bool offsets = FVersion < kFirstVersionWithBlockNumbers;
  const int32_t oldArea = FOldBlockSize - static_cast<int32_t>(block_header::kSize);
  const int32_t newBlockSize = RoundUpToEight(FOldBlockSize);
  const int32_t newArea = newBlockSize - static_cast<int32_t>(block_header::kSize);
  // This is the new data file that Data() has written and closed. It is opened for writing because
  // the records must learn their new first blocks.
  auto newData = std::make_unique<TEngineFile>(FTarget.FileLists());
  newData->SetFileName(NewName(DataEngine().DataExtension));
  newData->SetInMemory(FTarget.InMemory());
  newData->SetExclusive(true);
  newData->OpenFile();
  std::vector<uint8_t> block(static_cast<size_t>(FOldBlockSize)), out(static_cast<size_t>(newBlockSize));
  // Number of the next block to write, running on across all chains, so the blocks of one value
  // lie next to each other.
  int32_t next = 1;
  const std::string step = "Upgrading BLOB blocks for " + FCursor.ProperTableName();
  int64_t done = 0;
  for (const TBlobReference& reference : FBlobReferences) {
    // Stays zero for a deleted record. Just these four bytes are replaced in the record, and the
    // signature behind them is kept.
    uint8_t first[4] = {};
    if (!reference.Deleted) {
      std::vector<uint8_t> bytes;
      int64_t steps = 0;
      for (int32_t number = reference.FirstBlock; number != 0; ++steps) {
        if (number < 1 || number > count || steps >= count)
          Corrupt(); // outside the file, or a chain that runs in a circle
        oldBlobs.ReadAt(kOldBlobHeaderSize + static_cast<int64_t>(number - 1) * FOldBlockSize, block.data(),
                        FOldBlockSize);
        const TBlockHeader old = DecodeBlockHeader(block.data());
        // The stored length is limited to the data area, so a damaged one cannot lead the copy
        // past the end of the block buffer.
        const int32_t length = std::min<int32_t>(old.Length, oldArea);
        bytes.insert(bytes.end(), block.begin() + block_header::kSize,
                     block.begin() + block_header::kSize + length);
        number = offsets ? BlockFromOffset(old.NextNumber, FOldBlockSize) : old.NextNumber;
      }
      // Rounds up: 200 bytes with a data area of 80 give (200 + 79) / 80 = 3 blocks, filled with
      // 80, 80 and 40. A chain without content still gets one block, because the record refers to
      // it and its signature needs a place.
      const int32_t blocks =
          std::max<int32_t>(1, static_cast<int32_t>((bytes.size() + newArea - 1) / newArea));
      // Must be noted before the loop below moves next past the first block.
      PutInt32(first, next);
      for (int32_t i = 0; i < blocks; ++i) {
        std::fill(out.begin(), out.end(), 0);
        const size_t from = static_cast<size_t>(i) * newArea;
        const size_t length = std::min<size_t>(newArea, bytes.size() - std::min(bytes.size(), from));
        TBlockHeader header;
        // The neighbours follow from the running number: a value that starts at block 4 and needs
        // three blocks gets the links 0 and 5, 4 and 6, 5 and 0.
        header.PrevNumber = i == 0 ? 0 : next - 1;
        header.NextNumber = i + 1 < blocks ? next + 1 : 0;
        header.Length = static_cast<uint16_t>(length);
        // The signature and the total length go into the first block; the following ones leave
        // both at the header's defaults.
        if (i == 0) {
          header.Signature = reference.Signature;
          header.TotalLength = static_cast<int32_t>(bytes.size());
        }
        EncodeBlockHeader(header, out.data());
        if (length > 0)
          std::memcpy(out.data() + block_header::kSize, bytes.data() + from, length);
        newBlobs.WriteAt(static_cast<int64_t>(blob_header::kSize) +
                             static_cast<int64_t>(next - 1) * newBlockSize,
                         out.data(), newBlockSize);
        ++next;
      }
    }
    // A deleted record keeps no chain: its blocks may already belong to another one.
    newData->WriteAt(reference.Position, first, sizeof first);
    Step(step, ++done, static_cast<int64_t>(FBlobReferences.size()));
  }
  if (!newData->Flush())
    RaiseError(QORVAN_WRITEERR, FContext);
  newData->CloseFile();
  TBlobHeader header;
  uint8_t raw[blob_header::kSize];
  // Blobs() has already written this header with the old block counts. It is read back so that the
  // other items survive, and the free list is emptied because the old free blocks were not carried
  // over.
  newBlobs.ReadAt(0, raw, sizeof raw);
  header = DecodeBlobHeader(raw);
  header.NextFreeBlock = 0;
  header.NextEndingBlock = next;
  EncodeBlobHeader(header, raw);
  newBlobs.WriteAt(0, raw, sizeof raw);
  // next is one past the last block written, so five written blocks leave it at 6 and the result
  // is 5.
  return next - 1;
}

// The day a text in the locale's short date format names; false for any other text, also for a day
// the calendar lacks.
bool LocalDateValue(std::string_view text, const TLocaleSettings& settings, TDateTime& value) {
  // The form is tested first, so text that is no local date does not reach the conversion. On
  // false the caller's value is left unchanged.
  if (!IsLocalDateText(text, settings))
    return false;
  try {
    value = StrToDateWithFormat(text, settings.ShortDateFormat);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// The time of day a text in the locale's time form names; false for any other text.
bool LocalTimeValue(std::string_view text, const TLocaleSettings& settings, TDateTime& value) {
  if (!IsLocalTimeText(text, settings))
    return false;
  value = LocalStrToTime(text, settings);
  return true;
}

// A local date, time or (for timestamps) date and time in the current form on a 24-hour clock; any
// other text as it is.
std::string LocalDateText(const std::string& text, const TLocaleSettings& settings) {
  TDateTime date = 0;
  return LocalDateValue(text, settings, date) ? DateToAnsiStr(date) : text;
}

std::string LocalTimeText(const std::string& text, const TLocaleSettings& settings) {
  TDateTime time = 0;
  return LocalTimeValue(text, settings, time) ? TimeToAnsiStr(time, true) : text;
}

// Tries date and time, then a date alone, then a time alone, and otherwise returns the text as it
// is. The split is at the first blank, so in 12/31/2001 3:15 PM the marker stays with the time. A
// lone 3:15 PM is split too, but 3:15 is no date, so it falls through to the time form.
std::string LocalTimeStampText(const std::string& text, const TLocaleSettings& settings) {
  const std::string_view trimmed = TrimBlanks(text);
  const size_t blank = trimmed.find(' ');
  TDateTime date = 0;
  TDateTime time = 0;
  if (blank != std::string_view::npos && LocalDateValue(trimmed.substr(0, blank), settings, date) &&
      LocalTimeValue(trimmed.substr(blank + 1), settings, time))
    return DateTimeToAnsiStr(CombineDateAndTime(date, time), true);
  if (LocalDateValue(text, settings, date))
    return DateToAnsiStr(date);
  return LocalTimeText(text, settings);
}

} // namespace

// The keywords of the old versions are matched without regard to case or surrounding blanks and
// become the current ones. Empty text returns at once and does not reach the number conversions.
// Text of a type not named in the switch passes unchanged.
std::string UpgradeValueText(const std::string& text, uint8_t dataType, const TLocaleSettings& settings) {
  if (text.empty())
    return text;
  const std::string word = AsciiUpper(TrimBlanks(text));
  switch (dataType) {
  case dtDate:
    return word == "DATE" ? "CURRENT_DATE" : LocalDateText(text, settings);
  case dtTime:
    return word == "TIME" ? "CURRENT_TIME" : LocalTimeText(text, settings);
  // A timestamp accepts all three old keywords, unlike a date or a time field, which knows just
  // its own.
  case dtTimeStamp:
    if (word == "NOW")
      return "CURRENT_TIMESTAMP";
    if (word == "DATE")
      return "CURRENT_DATE";
    if (word == "TIME")
      return "CURRENT_TIME";
    return LocalTimeStampText(text, settings);
  // Numbers are read with the locale's settings and written without them. Unlike dates and times,
  // they are converted without a test of their form beforehand.
  case dtFloat:
    return FloatToAnsiStr(AnsiStrToFloat(text, settings));
  case dtBcd:
    return CurrToAnsiStr(AnsiStrToCurr(text, settings));
  default:
    return text;
  }
}

// Runs from the checks through conversion and swap to the repair. The two flags are passed on to a
// remote cursor or to the repair; the steps and log lines of the conversion itself do not consult
// them.
void TDataCursor::UpgradeTable(bool sendProgress, bool sendLog) {
  if (FRemote)
    return FRemote->UpgradeTable(sendProgress, sendLog);
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  const std::string table = ProperTableName();
  TErrorContext context;
  context.TableName = table;
  context.DatabaseName = ProperDataDirectoryName();

  auto oldData = std::make_unique<TEngineFile>(FDataDirectory.FileLists());
  oldData->SetFileName(FDataDirectory.DataTableFileName(FTableName));
  oldData->SetInMemory(FDataDirectory.InMemory());
  oldData->SetExclusive(true);
  oldData->SetReadOnly(true);
  oldData->OpenFile();
  uint8_t header[kOldDataHeaderSize] = {};
  int32_t got = 0;
  try {
    // The code below goes by the number of bytes received, so that a file shorter than the old
    // header is reported as a bad signature.
    got = oldData->ReadAt(0, header, sizeof header, true);
  } catch (...) {
    oldData->CloseFile();
    throw;
  }
  // The version byte counts only if the read reached it. It is examined before the length of the
  // header, so a table of the current or a higher version ends with a log line and not with an
  // error.
  const uint8_t version =
      got > static_cast<int32_t>(data_header::kVersionNum) ? header[data_header::kVersionNum] : 0;
  if (got > static_cast<int32_t>(data_header::kVersionNum) && version >= kTableVersion) {
    oldData->CloseFile();
    if (version == kTableVersion)
      DoLog(table + " is already at the highest " + "table version of " + kVersionText + ", upgrade aborted");
    else
      DoLog(table + " is already at a higher " + "table version then the current engine version" +
            ", upgrade aborted");
    return;
  }
  if (got < static_cast<int32_t>(kOldDataHeaderSize)) {
    oldData->CloseFile();
    RaiseError(QORVAN_BADSIGNATURE, context);
  }
  DoLog("Upgrade of table " + table + " to version " + kVersionText + " started at " + BackupNowText());
  // The scramble of old encrypted tables is not known, so neither their password nor their contents
  // can be read: such a table is refused before anything is written.
  if (header[kOldEncryptedOffset] != 0) {
    oldData->CloseFile();
    RaiseError(QORVAN_NOTSUFFTABLERIGHTS, context);
  }

  TRewriteLocation location(FDataDirectory);
  const std::string newName = location.NewTableName();
  try {
    TTableUpgrade upgrade(*this, FDataDirectory, FTableName, version, header, location.Directory(), newName);
    upgrade.Data(*oldData);
    // The data file has been read completely by now. It is closed before the swap, which has to
    // deal with the file that is held here in exclusive mode.
    oldData->CloseFile();
    upgrade.Index();
    upgrade.Blobs();
    TSwapOptions swap;
    swap.UpgradeBackups = true;
    // A table in memory is swapped in without keeping its old files.
    swap.SuppressBackups = FDataDirectory.InMemory();
    SwapInRewrittenTable(FDataDirectory, FTableName, location.Directory(), newName, swap);
  } catch (...) {
    BestEffortCleanup([&] {
      // The failure may have come before or after the regular close, so the file is closed here
      // only if it is still open. The unfinished new files are then discarded and the original
      // error goes on to the caller.
      if (oldData->IsOpen())
        oldData->CloseFile();
    });
    DiscardTableFiles(location.Directory(), newName);
    throw;
  }

  // Closing the cursor after the repair clears the callbacks; the last line still goes to the log.
  const TCursorLogCallback log = FLogCallback;
  TClientData* const logData = FLogClientData;
  // Runs outside the try block: once the tables are swapped, a failing repair must not lead to the
  // clean-up meant for unfinished files. The log callback and its data were saved above because
  // the closing line is written after this call.
  RepairTable({.FixBlobSignatures = true, .SendProgress = sendProgress, .SendLog = sendLog});
  if (log)
    log(logData,
        "Upgrade of table " + table + " to version " + kVersionText + " completed at " + BackupNowText());
  SetSteppedProgressCallback(nullptr, nullptr);
  SetLogCallback(nullptr, nullptr);
}

} // namespace qorvan
