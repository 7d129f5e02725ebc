// The verifier's function rules: aggregates, built-in functions, CAST, CASE, the result rule shared by
// IF, IFNULL, NULLIF, COALESCE and CASE, LASTAUTOINC and custom functions.

#include "engine/expr/custom_function_lookup.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/import_export_values.h"
#include "engine/runtime/path_names.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qorvan {
namespace {

// Fixed result types drop the subtype and decimals of the argument, so a Currency argument does
// not make a float result Currency as well.
void SetResult(TExpToken& token, uint8_t type, int32_t size) {
  token.DataType = type;
  token.SubType = stPlain;
  token.SetDataSize(size);
  token.DataDecimals = 0;
}

// "As argument n": its type and subtype (a BLOB gives a memo) and size, no decimals.
void SetAsArgument(TExpToken& token, const TExpToken& argument) {
  token.DataType = argument.DataType;
  token.SubType = argument.DataType == dtBlob ? stMemo : argument.SubType;
  token.SetDataSize(argument.DataSize());
  token.DataDecimals = 0;
}

// Unlike SetAsArgument, this keeps the decimals and the exact BLOB subtype.
void SetCopyOf(TExpToken& token, const TExpToken& argument) {
  token.DataType = argument.DataType;
  token.SubType = argument.SubType;
  token.SetDataSize(argument.DataSize());
  token.DataDecimals = argument.DataDecimals;
}

// SUM, RUNSUM and AVG: short integers widen one step, other known types stay, unknown is a float.
void SetSumResult(TExpToken& token, const TExpToken& argument) {
  if (argument.DataType == dtSmallInt || argument.DataType == dtWord)
    SetResult(token, dtInteger, 4);
  else if (argument.DataType == dtInteger)
    SetResult(token, dtLargeInt, 8);
  else if (argument.DataType != dtUnknown)
    SetCopyOf(token, argument);
  else
    SetResult(token, dtFloat, 8);
}

// Takes 64 bits so that sums and products of sizes can be cut back before narrowing; the lower
// bound of 1 leaves room for the terminator of an empty text.
int32_t Clamp(int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(size, 1, TExpressionVerifier::kMaxComputedValueSize));
}

// The text of a string constant's value (up to its terminator).
std::string ConstantText(const TExpToken& token) {
  if (token.Value() == nullptr || token.DataSize() <= 0)
    return {};
  const auto* chars = reinterpret_cast<const char*>(token.Value());
  // The search for the terminator stops at the smaller of DataSize and the buffer size, so a value
  // without one is not read past its end.
  const size_t limit = std::min<size_t>(static_cast<size_t>(token.DataSize()), token.ValueBufferSize());
  return std::string(chars, strnlen(chars, limit));
}

} // namespace

// Verifies the arguments, checks their types and then derives the type, size and decimals of the
// token. A nested function gets its type from its own verification, so the DataType of an argument
// must not be relied on before verify has run on it. CAST, EXTRACT, the autoinc functions and
// custom functions have methods of their own.
void TExpressionVerifier::VerifyFunction(TExpToken& token, bool allowUnknownTypes, bool transformBooleans) {
  const bool u = allowUnknownTypes;
  auto verify = [&](int index) -> TExpToken& { return VerifyArgument(token, index, u, transformBooleans); };
  auto verifyOptional = [&](int index) -> TExpToken* {
    // An optional argument that was left out gives nullptr and never reaches VerifyArgument.
    return token.GetArgumentExpToken(index) != nullptr ? &verify(index) : nullptr;
  };

  switch (token.TokenOperator) {
  case eoSUM:
  case eoRUNSUM: {
    TExpToken& a = verify(0);
    CheckNumericTypes(a, u);
    SetSumResult(token, a);
    break;
  }
  case eoAVG: {
    TExpToken& a = verify(0);
    // AVG also takes dates and times and keeps their type. Since it shares the rule of SUM, the
    // average of an integer column is a largeint, not a float.
    CheckNumericDateTimeTypes(a, u);
    SetSumResult(token, a);
    break;
  }
  case eoCOUNT:
    // The argument is verified but its type is not restricted, so COUNT accepts any type.
    verify(0);
    SetResult(token, dtInteger, 4);
    break;
  case eoMIN:
  case eoMAX: {
    TExpToken& a = verify(0);
    CheckStringNumericDateTimeTypes(a, u);
    if (a.DataType == dtUnknown) {
      SetResult(token, dtFloat, 8);
    } else {
      SetCopyOf(token, a);
      // SetCopyOf brought the subtype along; the smallest or largest value of an autoinc column is
      // an ordinary integer.
      if (token.SubType == stAutoInc)
        token.SubType = stPlain;
    }
    break;
  }
  case eoSTDDEV:
    CheckNumericTypes(verify(0), u);
    SetResult(token, dtFloat, 8);
    break;
  case eoLIST: {
    TExpToken& a = verify(0);
    TExpToken* separator = verifyOptional(1);
    CheckStringTypes(a, u);
    if (separator != nullptr)
      CheckStringTypes(*separator, u);
    // Only type and subtype are set; DataSize and DataDecimals stay as they were.
    token.DataType = dtBlob;
    token.SubType = stMemo;
    break;
  }
  case eoUPPER:
  case eoLOWER: {
    TExpToken& a = verify(0);
    CheckStringTypes(a, u);
    SetAsArgument(token, a);
    break;
  }
  case eoSUBSTRING: {
    TExpToken& text = verify(0);
    TExpToken& start = verify(1);
    TExpToken* length = verifyOptional(2);
    CheckStringTypes(text, u);
    CheckIntegerTypes(start, u);
    if (length != nullptr)
      CheckIntegerTypes(*length, u);
    SetAsArgument(token, text);
    break;
  }
  case eoREPLACE: {
    TExpToken& a = verify(0);
    TExpToken& b = verify(1);
    TExpToken& c = verify(2);
    CheckStringTypes(a, u);
    CheckStringTypes(b, u);
    CheckStringTypes(c, u);
    // Argument 2 is the text being searched, so the result is typed after it. Its size is
    // provisional, because Replace sets DataSize again from the real length at evaluation.
    SetAsArgument(token, c);
    break;
  }
  case eoPOS:
  case eoOCCURS:
  case eoTRIMLEADING:
  case eoTRIMTRAILING:
  case eoTRIMBOTH: {
    TExpToken& a = verify(0);
    TExpToken& b = verify(1);
    CheckStringTypes(a, u);
    CheckStringTypes(b, u);
    // For the trims, argument 0 is the character to remove and argument 1 the text, so the result
    // follows b.
    if (token.TokenOperator == eoPOS || token.TokenOperator == eoOCCURS)
      SetResult(token, dtInteger, 4);
    else
      SetAsArgument(token, b);
    break;
  }
  case eoLENGTH:
    CheckStringTypes(verify(0), u);
    SetResult(token, dtInteger, 4);
    break;
  case eoLEFT:
  case eoRIGHT:
  case eoREPEAT: {
    TExpToken& text = verify(0);
    TExpToken& count = verify(1);
    CheckStringTypes(text, u);
    CheckIntegerTypes(count, u);
    SetAsArgument(token, text);
    // A constant count lets the size be fixed now: a text of DataSize 11 repeated 3 times gets (11
    // - 1) * 3 + 1 = 31. With a computed count the size stays that of the text until
    // LeftRightRepeat sets it.
    if (token.TokenOperator == eoREPEAT && count.TokenType == etCONST) {
      const int64_t n = std::max(GetIntegerValue(count.DataType, count.Value()), 0);
      token.SetDataSize(Clamp((int64_t{text.DataSize()} - 1) * n + 1));
    }
    break;
  }
  case eoCONCAT: {
    TExpToken& a = verify(0);
    TExpToken& b = verify(1);
    CheckStringTypes(a, u);
    CheckStringTypes(b, u);
    // Typed as a + b, because evaluation also hands CONCAT to eoADD.
    token.DataType = GetBinaryResultType(eoADD, a.DataType, b.DataType);
    token.SubType = GetBinaryResultSubType(eoADD, a.DataType, a.SubType, b.DataType, b.SubType);
    // One of the two terminators is dropped. A sum that is too large is clamped here, while at
    // evaluation SizeTextResult turns such a value into NULL.
    token.SetDataSize(Clamp(int64_t{a.DataSize()} + b.DataSize() - 1));
    token.DataDecimals = 0;
    break;
  }
  case eoCAST:
    VerifyCast(token, u, transformBooleans);
    break;
  case eoEXTRACTYEAR:
  case eoEXTRACTMONTH:
  case eoEXTRACTWEEK:
  case eoEXTRACTDAY:
  case eoEXTRACTDAYOFWEEK:
  case eoEXTRACTDAYOFYEAR:
  case eoEXTRACTHOUR:
  case eoEXTRACTMINUTE:
  case eoEXTRACTSECOND:
  case eoEXTRACTMSECOND:
    VerifyExtract(token, u, transformBooleans);
    break;
  case eoMSECSYEARS:
  case eoMSECSDAYS:
  case eoMSECSHOURS:
  case eoMSECSMINS:
  case eoMSECSSECS:
  case eoMSECSMSECS:
  case eoSIGN:
    CheckNumericTypes(verify(0), u);
    SetResult(token, dtInteger, 4);
    break;
  case eoIF:
    verify(0);
    verify(1);
    verify(2);
    // The result rule below starts at argument 1, so the type of the condition has no influence on
    // the type of the result.
    CheckBooleanTypes(*token.GetArgumentExpToken(0), u);
    VerifyResultArguments("IF", 1, u, transformBooleans, token);
    break;
  case eoIFNULL:
    // Argument 0 is verified only: its type is not checked, and it takes no part in the result
    // rule.
    verify(0);
    verify(1);
    verify(2);
    VerifyResultArguments("IFNULL", 1, u, transformBooleans, token);
    break;
  case eoNULLIF: {
    // The result rule looks at the two compared values only; a work value left by an earlier
    // verification is dropped and made anew.
    if (token.ArgumentCount() > 2) {
      // Both arguments are taken out, with their ownership, before the list is cleared, since
      // clearing would destroy them. They return to the same places.
      std::unique_ptr<TExpToken> a = token.ReleaseArgumentExpToken(0);
      std::unique_ptr<TExpToken> b = token.ReleaseArgumentExpToken(1);
      token.ClearArgumentExpTokens();
      token.SetArgumentExpToken(0, std::move(a));
      token.SetArgumentExpToken(1, std::move(b));
    }
    verify(0);
    verify(1);
    // This has to run before the work value is added, because the rule covers every argument up to
    // ArgumentCount.
    VerifyResultArguments("NULLIF", 0, u, transformBooleans, token);
    // The work value is typed, sized and linked to its parent by hand, as it is added after the
    // arguments were verified.
    auto work = std::make_unique<TExpToken>();
    work->DataType = dtBoolean;
    work->SetDataSize(2);
    work->SetUpperExpToken(&token);
    token.SetArgumentExpToken(2, std::move(work));
    break;
  }
  case eoCOALESCE:
    // The max makes verify(0) run even on an empty list, so a call without arguments is not passed
    // over by the loop.
    for (int i = 0; i < std::max(token.ArgumentCount(), 1); ++i)
      verify(i);
    VerifyResultArguments("COALESCE", 0, u, transformBooleans, token);
    break;
  case eoCASE: {
    verify(0);
    // Argument 1 has already settled on one type for all the results, so the CASE simply copies
    // it; argument 0 adds nothing to the type.
    TExpToken& results = verify(1);
    SetCopyOf(token, results);
    break;
  }
  case eoCASEOPTION:
    // Every condition is checked on its own, and the token itself is given no type here.
    for (int i = 0; i < token.ArgumentCount(); ++i)
      CheckBooleanTypes(verify(i), u);
    break;
  case eoCASERESULT:
    for (int i = 0; i < std::max(token.ArgumentCount(), 1); ++i)
      verify(i);
    // The name passed here appears in the message raised when all the results are NULL.
    VerifyResultArguments("CASE..THEN", 0, u, transformBooleans, token);
    break;
  case eoABS: {
    TExpToken& a = verify(0);
    CheckNumericTypes(a, u);
    SetCopyOf(token, a);
    break;
  }
  case eoROUND:
  case eoTRUNCATE: {
    TExpToken& a = verify(0);
    TExpToken* digits = verifyOptional(1);
    CheckNumericTypes(a, u);
    if (digits != nullptr)
      CheckIntegerTypes(*digits, u);
    // The digits argument does not change the declared decimals; they stay those of the first
    // argument.
    SetCopyOf(token, a);
    break;
  }
  case eoMOD: {
    TExpToken& a = verify(0);
    TExpToken& b = verify(1);
    CheckIntegerTypes(a, u);
    CheckIntegerTypes(b, u);
    token.DataType = GetBinaryResultType(eoMOD, a.DataType, b.DataType);
    token.SubType = stPlain;
    token.DataDecimals = 0;
    // DataSize has to match the width of the type just chosen; a type outside these four leaves it
    // unchanged.
    if (token.DataType == dtSmallInt || token.DataType == dtWord)
      token.SetDataSize(2);
    else if (token.DataType == dtInteger)
      token.SetDataSize(4);
    else if (token.DataType == dtLargeInt)
      token.SetDataSize(8);
    break;
  }
  case eoACOS:
  case eoASIN:
  case eoATAN:
  case eoCOS:
  case eoCOT:
  case eoDEGREES:
  case eoEXP:
  case eoLOG:
  case eoLOG10:
  case eoRADIANS:
  case eoSIN:
  case eoSQRT:
  case eoTAN:
    CheckNumericTypes(verify(0), u);
    SetResult(token, dtFloat, 8);
    break;
  case eoATAN2:
  case eoPOWER: {
    TExpToken& a = verify(0);
    TExpToken& b = verify(1);
    CheckNumericTypes(a, u);
    CheckNumericTypes(b, u);
    SetResult(token, dtFloat, 8);
    break;
  }
  case eoCEILING:
  case eoFLOOR:
    CheckNumericTypes(verify(0), u);
    SetResult(token, dtLargeInt, 8);
    break;
  case eoPI:
    SetResult(token, dtFloat, 8);
    break;
  case eoRAND:
    if (TExpToken* range = verifyOptional(0))
      CheckIntegerTypes(*range, u);
    SetResult(token, dtFloat, 8);
    break;
  case eoTEXTSEARCH:
  case eoTEXTOCCURS: {
    TExpToken& words = verify(0);
    TExpToken& column = verify(1);
    CheckStringTypes(words, u);
    CheckStringTypes(column, u);
    // A text of the right type is not enough, because TextSearchOrOccurs takes the record source,
    // field number and field name from this token.
    CheckFieldTokenType(column);
    if (token.TokenOperator == eoTEXTSEARCH) {
      SetResult(token, dtBoolean, 2);
      // Only the boolean outcome goes through this step; the count of TEXTOCCURS stays an integer.
      TransformBooleanExpToken(token, transformBooleans);
    } else {
      SetResult(token, dtInteger, 4);
    }
    break;
  }
  case eoLASTAUTOINC:
  case eoIDENTCURRENT:
    VerifyAutoIncTable(token, u, transformBooleans);
    break;
  case eoCUSTOMFUNC:
    VerifyCustomFunction(token, u, transformBooleans);
    break;
  default: // CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_GUID: typed by the parser
    break;
  }
}

void TExpressionVerifier::VerifyCast(TExpToken& token, bool allowUnknownTypes, bool transformBooleans) {
  TExpToken& value = VerifyArgument(token, 0, allowUnknownTypes, transformBooleans);
  // A NULL constant can be cast to any target, so its type is not compared with the target.
  if (!(value.TokenType == etCONST && value.IsNull))
    CheckCastTypes(value, token, allowUnknownTypes);
  VerifyDataTypeToken(token);
  TransformBooleanExpToken(token, transformBooleans);
}

// Accepts a date, time or timestamp, or a text constant that reads as one. Such a constant is
// converted in its own buffer and retyped in the tree, so a later verification finds a date or
// time type and skips the reading.
void TExpressionVerifier::VerifyExtract(TExpToken& token, bool allowUnknownTypes, bool transformBooleans) {
  TExpToken& value = VerifyArgument(token, 0, allowUnknownTypes, transformBooleans);
  if (value.DataType == dtString) {
    // A text constant reads as a date, else a time, else a timestamp; each reading starts from the text.
    bool read = false;
    // Copied out first, because each attempt wipes the buffer that holds the text.
    const std::string text = ConstantText(value);
    for (uint8_t type : {dtDate, dtTime, dtTimeStamp}) {
      // A text column or computed text leaves the loop on the first pass with read still false,
      // and so ends in the error below.
      if (value.TokenType != etCONST || value.Value() == nullptr)
        break;
      // Zeroing removes what a failed attempt left behind, and copying at most the buffer size
      // less 1 keeps a zero byte after the text.
      std::memset(value.Value(), 0, static_cast<size_t>(value.ValueBufferSize()));
      std::memcpy(value.Value(), text.data(), std::min<size_t>(text.size(), value.ValueBufferSize() - 1));
      if (ConvertDateTimeLiteral(value.Value(), type, static_cast<size_t>(value.ValueBufferSize()))) {
        value.DataType = type;
        // DataSize still described the text, so it has to follow the new type: 8 bytes for a
        // timestamp, 4 for a date or a time.
        value.SetDataSize(type == dtTimeStamp ? 8 : 4);
        read = true;
        break;
      }
    }
    if (!read)
      ExpectedTypesError(value, kDateTimeTypes, kPlainSubTypes);
  }
  CheckDateTimeTypes(value, allowUnknownTypes);
  SetResult(token, dtInteger, 4);
}

// Resolves the table while verifying. Evaluation does not read the name again and works from
// token.DataSource alone.
void TExpressionVerifier::VerifyAutoIncTable(TExpToken& token, bool allowUnknownTypes,
                                             bool transformBooleans) {
  TExpToken& name = VerifyArgument(token, 0, allowUnknownTypes, transformBooleans);
  CheckStringTypes(name, allowUnknownTypes);
  CheckConstantTokenType(name);
  SetResult(token, dtInteger, 4);
  // A source found by an earlier verification is kept, so the callback is not asked twice. Without
  // a callback DataSource stays null and evaluation yields 0; the result type is already set in
  // both cases.
  if (token.DataSource != nullptr || !FTableCallback)
    return;
  const std::string tableName = ConstantText(name);
  // Checked before the callback sees the name, and reported at the position of the constant.
  if (!IsPlainTableName(tableName, TExpressionVerifier::kMaxTableNameLength))
    ExpectedExpressionError(name, "table name");
  token.DataSource = FTableCallback(tableName);
}

// Checks each argument against its declared parameter. The type of the token itself is not derived
// here, so it has to come from elsewhere.
void TExpressionVerifier::VerifyCustomFunction(TExpToken& token, bool allowUnknownTypes,
                                               bool transformBooleans) {
  const TFunctionDefinition* definition = token.FunctionDefinition;
  // A definition found by name serves this call only and is not stored in the token.
  if (definition == nullptr)
    definition = FindCustomFunctionDefinition(token.TokenLiteral);
  if (definition == nullptr)
    ExpectedTokenTypesError(token, {etFUNC});
  // The smaller of the two bounds wins, so a ParamCount larger than the list does not index past
  // its end.
  for (int i = 0; i < definition->ParamCount && i < static_cast<int>(definition->ParamDefinitions.size());
       ++i) {
    TExpToken& argument = VerifyArgument(token, i, allowUnknownTypes, transformBooleans);
    // A temporary token carries the parameter's type so that CheckArgumentTypes can take it as the
    // left side. It borrows the literal and position of the argument, so an error raised for it
    // still points into the expression.
    TExpToken parameter;
    parameter.TokenLiteral = argument.TokenLiteral;
    parameter.DataType = definition->ParamDefinitions[i].DataType;
    parameter.SubType = definition->ParamDefinitions[i].SubType;
    parameter.Line = argument.Line;
    parameter.Column = argument.Column;
    CheckArgumentTypes(parameter, argument, allowUnknownTypes);
  }
  TransformBooleanExpToken(token, transformBooleans);
}

// Settles one type for a group of alternative results, from argument first to the last. All must
// be present, at least one must not be NULL, and neighbours must be compatible; then the token
// becomes a copy of one of them. The arguments must already be verified, as only their current
// types are looked at.
void TExpressionVerifier::VerifyResultArguments(std::string_view name, int first, bool allowUnknownTypes,
                                                bool transformBooleans, TExpToken& token) {
  (void)allowUnknownTypes; // neighbouring results always allow unknown types
  const int count = token.ArgumentCount();
  // Needed besides the loop, which does not run at all when there are no arguments from first on.
  RequireArgument(token, first);
  for (int i = first; i < count; ++i)
    RequireArgument(token, i);

  bool anyValue = false;
  for (int i = first; i < count && !anyValue; ++i)
    anyValue = !token.GetArgumentExpToken(i)->IsNull;
  if (!anyValue)
    GeneralError(*token.GetArgumentExpToken(first), "At least one of the " + std::string(name) +
                                                        " expression arguments must be a non-NULL value");

  // Neighbours are checked in pairs, so three arguments give two checks, and the first meets the
  // third only through the second.
  for (int i = first; i + 1 < count; ++i) {
    TExpToken& a = *token.GetArgumentExpToken(i);
    TExpToken& b = *token.GetArgumentExpToken(i + 1);
    // Done in both directions, as either side may be the literal, and before the type check, which
    // would refuse a text beside a date.
    VerifyDateTimeLiteral(a, b);
    VerifyDateTimeLiteral(b, a);
    CheckArgumentTypes(a, b, true);
  }

  // One argument is chosen whole, so type, size and decimals come from the same place. An argument
  // replaces the current choice when its size or its decimals are larger: with equal decimals,
  // sizes 11, 21 and 5 choose the second. On a tie the earlier one stays.
  const TExpToken* chosen = token.GetArgumentExpToken(first);
  for (int i = first; i < count; ++i) {
    const TExpToken* argument = token.GetArgumentExpToken(i);
    if (argument->DataSize() > chosen->DataSize() || argument->DataDecimals > chosen->DataDecimals)
      chosen = argument;
  }
  SetCopyOf(token, *chosen);
  TransformBooleanExpToken(token, transformBooleans);
}

} // namespace qorvan
