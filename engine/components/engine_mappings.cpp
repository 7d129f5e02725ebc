/*
 * Translates between the engine's own codes and the values the component layer works with.
 * Decoding goes from a stored data type and sub-type to a dataset field type, and encoding goes
 * back; several dataset types share one stored form, so a round trip can return a plainer type
 * than it started with. A size check, a table of statement codes and a pair of text conversions
 * complete the set. The functions keep no state between calls, so their order does not matter.
 * Data types and statement codes without a counterpart give an unknown value, while an unsuitable
 * size raises an error.
 */
#include "engine/components/engine_mappings.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/data_types.h"
#include "platform/data/db_error.h"

namespace qorvan {

using namespace platform;

namespace {

// Type codes the engine never writes but that a field definition may still carry: two aliases of the
// integer types and the structured types, which only decode to their field types.
constexpr uint8_t dtIntegerAlias = 13;
constexpr uint8_t dtLargeIntAlias = 19;
constexpr uint8_t dtADT = 20;
constexpr uint8_t dtArray = 21;
constexpr uint8_t dtReference = 22;
constexpr uint8_t dtDataSet = 23;

// The three memo kinds collapse into ftMemo, so the result no longer tells which one was stored. A
// sub-type outside the listed cases still gives a blob type, not ftUnknown.
TFieldType BlobFieldType(uint8_t subType) {
  switch (subType) {
  case stMemo:
  case stFormattedMemo:
  case stLongMemo:
    return ftMemo;
  case stGraphic:
    return ftGraphic;
  default:
    return ftBlob;
  }
}

} // namespace

// Copies the plain attributes first, then lets the data type choose the field type; the sub-type
// matters only within strings, blobs, integers and floats.
TDecodedFieldDefinition DecodeFieldDefinition(const TFieldDefinition& definition) {
  TDecodedFieldDefinition result;
  result.FieldNo = definition.FieldNum;
  result.Name = FromCore(definition.FieldName);
  result.Required = definition.Required;
  result.CharCase = definition.CharCase;
  result.MinValue = FromCore(definition.Minimum);
  result.MaxValue = FromCore(definition.Maximum);
  result.DefaultValue = FromCore(definition.Default);
  result.Description = FromCore(definition.Description);
  result.Compression = definition.Compression;
  uint8_t sub = definition.SubType;
  switch (definition.DataType) {
  case dtString:
    // A sub-type that is neither fixed char nor GUID falls back to ftString, and all three
    // variants take over the length.
    result.DataType = sub == stFixedChar ? ftFixedChar : sub == stGuid ? ftGuid : ftString;
    result.Size = definition.Length;
    break;
  case dtDate:
    result.DataType = ftDate;
    break;
  case dtBlob:
    result.DataType = BlobFieldType(sub);
    break;
  case dtBoolean:
    result.DataType = ftBoolean;
    break;
  case dtSmallInt:
    result.DataType = ftSmallint;
    break;
  case dtInteger:
    result.DataType = sub == stAutoInc ? ftAutoInc : ftInteger;
    break;
  case dtFloat:
    result.DataType = sub == stMoney ? ftCurrency : ftFloat;
    break;
  case dtBcd:
    result.DataType = ftBCD;
    // For BCD the size carries the decimals, so Decimals 4 gives Size 4 whatever Length says.
    result.Size = definition.Decimals;
    break;
  case dtBytes:
    result.DataType = ftBytes;
    result.Size = definition.Length;
    break;
  case dtTime:
    result.DataType = ftTime;
    break;
  case dtTimeStamp:
    result.DataType = ftDateTime;
    break;
  case dtWord:
    result.DataType = ftWord;
    break;
  case dtIntegerAlias:
    result.DataType = ftInteger;
    break;
  case dtVarBytes:
    result.DataType = ftVarBytes;
    result.Size = definition.Length;
    break;
  case dtLargeInt:
  // Encoding writes only dtLargeInt, so the alias code is not restored on the way back.
  case dtLargeIntAlias:
    result.DataType = ftLargeint;
    break;
  case dtADT:
    result.DataType = ftADT;
    break;
  case dtArray:
    result.DataType = ftArray;
    break;
  case dtReference:
    result.DataType = ftReference;
    break;
  case dtDataSet:
    result.DataType = ftDataSet;
    break;
  default:
    result.DataType = ftUnknown;
    break;
  }
  return result;
}

void EncodeFieldType(TFieldType type, uint8_t& dataType, uint8_t& subType) {
  // Set before the switch because many cases leave it alone; otherwise an ftInteger could keep an
  // auto-increment sub-type left in the caller's variable.
  subType = stPlain;
  switch (type) {
  case ftString:
  case ftWideString:
    dataType = dtString;
    break;
  case ftFixedChar:
    dataType = dtString;
    subType = stFixedChar;
    break;
  case ftGuid:
    dataType = dtString;
    subType = stGuid;
    break;
  case ftDate:
    dataType = dtDate;
    break;
  case ftMemo:
  case ftFmtMemo:
  case ftWideMemo:
    dataType = dtBlob;
    // All three memo types are stored alike, so an ftWideMemo decodes later as ftMemo.
    subType = stMemo;
    break;
  case ftGraphic:
    dataType = dtBlob;
    subType = stGraphic;
    break;
  case ftBlob:
  case ftTypedBinary:
    dataType = dtBlob;
    subType = stBinary;
    break;
  case ftBoolean:
    dataType = dtBoolean;
    break;
  case ftSmallint:
    dataType = dtSmallInt;
    break;
  case ftInteger:
    dataType = dtInteger;
    break;
  case ftAutoInc:
    dataType = dtInteger;
    subType = stAutoInc;
    break;
  case ftFloat:
    dataType = dtFloat;
    break;
  case ftCurrency:
    dataType = dtFloat;
    subType = stMoney;
    break;
  case ftBCD:
    dataType = dtBcd;
    break;
  case ftBytes:
    dataType = dtBytes;
    break;
  case ftVarBytes:
    dataType = dtVarBytes;
    break;
  case ftTime:
    dataType = dtTime;
    break;
  case ftDateTime:
    dataType = dtTimeStamp;
    break;
  case ftWord:
    dataType = dtWord;
    break;
  case ftLargeint:
    dataType = dtLargeInt;
    break;
  default:
    dataType = dtUnknown;
    break;
  }
}

// Both limits are inclusive: an ftString of 512 passes and 513 raises. An ftInteger given size 4
// raises too, because only 0 suits it.
void CheckFieldSize(TFieldType type, int size) {
  bool ok;
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftGuid:
  case ftBytes:
  case ftVarBytes:
    ok = size >= 1 && size <= 512;
    break;
  case ftBCD:
    ok = size >= 0 && size <= 32;
    break;
  default:
    ok = size == 0;
    break;
  }
  if (!ok)
    DatabaseError(msg::InvalidFieldSize);
}

TSQLStatementType StatementTypeToSQLStatementType(uint8_t code) {
  using S = TSQLStatementType;
  // The position is the statement code, and this order differs from the enum's. Code 6 is
  // stAlterTable, whose enum value is 7, so a plain cast would give stCreateIndex instead.
  static constexpr S kTypes[] = {S::stUnknown,
                                 S::stSelect,
                                 S::stInsert,
                                 S::stUpdate,
                                 S::stDelete,
                                 S::stCreateTable,
                                 S::stAlterTable,
                                 S::stEmptyTable,
                                 S::stOptimizeTable,
                                 S::stExportTable,
                                 S::stImportTable,
                                 S::stVerifyTable,
                                 S::stRepairTable,
                                 S::stUpgradeTable,
                                 S::stDropTable,
                                 S::stRenameTable,
                                 S::stCreateIndex,
                                 S::stDropIndex,
                                 S::stStartTransaction,
                                 S::stRollbackTransaction,
                                 S::stCommitTransaction,
                                 S::stBackup,
                                 S::stRestore};
  // The bound follows the table: 22 is the last valid index, and 23 or more gives stUnknown.
  return code < std::size(kTypes) ? kTypes[code] : S::stUnknown;
}

// The byte length can change: the euro sign takes three bytes in UTF-8 but one in CP1252, so a
// length limit has to be measured on the right side of the conversion.
std::string ToCore(const std::string& utf8) {
  return Utf8ToCp1252(utf8);
}
std::string FromCore(const std::string& cp1252) {
  return Cp1252ToUtf8(cp1252);
}

} // namespace qorvan
