// SQL data type names with their length, or precision and scale: the target of CAST and the type of a
// column definition. Only records what was written; the verifier checks the numbers and fixes sizes.

#include "engine/expr/expression_parser.h"
#include "engine/runtime/data_types.h"

#include <initializer_list>

namespace qorvan {

namespace {

// None reads no parenthesis, Required insists on one number in parentheses, and PrecisionAndScale
// takes either no parentheses or both numbers.
enum class TLengthPart : uint8_t { None, Required, PrecisionAndScale };

struct TDataTypeName {
  std::initializer_list<const char*> Names;
  uint8_t DataType;
  int SubType; // -1: left as it is
  TLengthPart Length;
};

constexpr int kKept = -1;

// The names in a row are synonyms. A new type needs only a row here, as long as its length part
// follows one of the TLengthPart forms.
const TDataTypeName kDataTypeNames[] = {
    {{"SMALLINT"}, dtSmallInt, kKept, TLengthPart::None},
    {{"WORD"}, dtWord, kKept, TLengthPart::None},
    {{"INTEGER", "INT"}, dtInteger, kKept, TLengthPart::None},
    {{"LARGEINT"}, dtLargeInt, kKept, TLengthPart::None},
    {{"AUTOINC"}, dtInteger, stAutoInc, TLengthPart::None},
    {{"DECIMAL", "NUMERIC"}, dtBcd, kKept, TLengthPart::PrecisionAndScale},
    {{"FLOAT"}, dtFloat, kKept, TLengthPart::PrecisionAndScale},
    {{"MONEY"}, dtFloat, stMoney, TLengthPart::None},
    {{"CHARACTER", "CHAR"}, dtString, stFixedChar, TLengthPart::Required},
    {{"VARCHAR"}, dtString, stPlain, TLengthPart::Required},
    {{"WIDECHAR"}, dtString, stWideChar, TLengthPart::Required},
    {{"GUID"}, dtString, stGuid, TLengthPart::None},
    {{"BYTES", "BINARY"}, dtBytes, kKept, TLengthPart::Required},
    {{"VARBYTES", "VARBINARY"}, dtVarBytes, kKept, TLengthPart::Required},
    {{"DATE"}, dtDate, kKept, TLengthPart::None},
    {{"TIME"}, dtTime, kKept, TLengthPart::None},
    {{"TIMESTAMP"}, dtTimeStamp, kKept, TLengthPart::None},
    {{"BOOLEAN", "BOOL", "BIT"}, dtBoolean, kKept, TLengthPart::None},
    {{"BLOB", "LONGVARBINARY"}, dtBlob, stPlain, TLengthPart::None},
    {{"LONGVARCHAR", "MEMO"}, dtBlob, stMemo, TLengthPart::None},
    {{"GRAPHIC"}, dtBlob, stGraphic, TLengthPart::None},
};

} // namespace

// Matches the current symbol against the table, then reads the length part that the row asks for.
// The length goes to argument 1 and the scale to argument 2 of the token; argument 0 is not
// touched. With ignoreMissing, an unknown name returns false before any symbol is consumed.
bool TExpressionParser::ParseDataTypeExpression(TExpToken& fieldToken, TParseOptions options,
                                                bool ignoreMissing) {
  const TDataTypeName* found = nullptr;
  for (const TDataTypeName& candidate : kDataTypeNames) {
    for (const char* name : candidate.Names)
      if (CheckTokenSymbol(name))
        found = &candidate;
    if (found)
      break;
  }
  if (found == nullptr) {
    if (ignoreMissing)
      return false;
    // The row is dereferenced below, so this call must not return.
    ExpectedExpressionError("SQL data type");
  }
  const TParseOptions inner = options.Without(pmAllowAllFields);
  int subType = found->SubType;
  NextToken();
  // INT IDENTITY gives the same type and subtype as AUTOINC. The kKept test leaves out the AUTOINC
  // row, which has its subtype already.
  if (found->DataType == dtInteger && subType == kKept && CheckTokenSymbol("IDENTITY")) {
    subType = stAutoInc;
    NextToken();
  }
  if (found->Length == TLengthPart::Required) {
    ErrorIfNotSkipToken('(');
    fieldToken.SetArgumentExpToken(1, ParseExpression8(inner));
    ErrorIfNotSkipToken(')');
  } else if (found->Length == TLengthPart::PrecisionAndScale && SkipToken('(')) {
    // DECIMAL(10,2) stores 10 and 2, plain DECIMAL sets neither argument, and DECIMAL(10) is an
    // error at the missing comma.
    fieldToken.SetArgumentExpToken(1, ParseExpression8(inner));
    ErrorIfNotSkipToken(',');
    fieldToken.SetArgumentExpToken(2, ParseExpression8(inner));
    ErrorIfNotSkipToken(')');
  }
  // For a kKept row the token's earlier subtype stays; without this test -1 would be stored as
  // 255.
  if (subType != kKept)
    fieldToken.SubType = static_cast<uint8_t>(subType);
  fieldToken.DataType = found->DataType;
  return true;
}

} // namespace qorvan
