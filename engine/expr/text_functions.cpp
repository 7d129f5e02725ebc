/*
 * Evaluates the text functions, from case mapping and substrings to trimming, searching and
 * joining. EvaluateTextFunction dispatches on the operator and returns false for one it does not
 * handle. A routine that computes a new length evaluates its arguments, sets the DataSize of the
 * result and only then writes the text, because WriteText cuts at the DataSize it finds. A text
 * that WriteText finds empty becomes NULL.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/function_groups.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/sql_string_routines.h"

#include <algorithm>
#include <string>

namespace qorvan {
namespace {

// An absent argument reads as 0, which Substring raises to position 1 and CountArgument keeps as a
// count of 0.
int32_t IntegerArgument(const TExpToken* argument) {
  return argument == nullptr ? 0 : GetIntegerValue(argument->DataType, argument->Value());
}

// A count read from an argument, negative counts taken as 0.
int64_t CountArgument(const TExpToken* argument) {
  return std::max(0, IntegerArgument(argument));
}

// Sets the DataSize a text result claims (its maximum length + 1); false, with the token NULL, when
// that size passes the limit for texts computed from user counts.
bool SizeTextResult(TExpToken& token, int64_t size) {
  // The size arrives in 64 bits so that a product of count and length can be compared with the
  // limit before it is narrowed to int32_t.
  if (size > kMaxComputedTextSize) {
    SetTokenTextNull(token);
    return false;
  }
  token.SetDataSize(static_cast<int32_t>(std::max<int64_t>(size, 1)));
  return true;
}

// Writes a text into a token whose DataSize is already set (never past it); empty is NULL.
void WriteText(TExpToken& token, std::string_view text) {
  // One byte of DataSize is kept for the terminator: a DataSize of 6 takes at most 5 bytes of
  // text, and a DataSize of 0 or less counts as 1, which takes the terminator alone.
  size_t room = static_cast<size_t>(std::max(1, token.DataSize())) - 1;
  text = text.substr(0, room);
  std::copy(text.begin(), text.end(), token.Value());
  token.Value()[text.size()] = 0;
  if (text.empty())
    token.IsNull = true;
}

void CaseMap(TExpToken& token, const TEvaluationContext& context, bool upper) {
  TExpToken* text = EvaluateArgument(token, 0, context);
  if (text == nullptr)
    return;
  token.CopyValue(*text);
  std::string mapped(TokenText(token));
  if (upper)
    UpperCaseLocale(context.LocaleID, mapped);
  else
    LowerCaseLocale(context.LocaleID, mapped);
  // The mapped bytes go back over the copied value without a change to DataSize or the terminator,
  // so the mapping has to keep the byte length.
  std::copy(mapped.begin(), mapped.end(), token.Value());
}

void Substring(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* text = EvaluateArgument(token, 0, context);
  TExpToken* start = EvaluateArgument(token, 1, context);
  TExpToken* length = EvaluateArgument(token, 2, context);
  if (text == nullptr)
    return;
  std::string source(TokenText(*text));
  int64_t from = std::max<int64_t>(IntegerArgument(start), 1);
  // Counts the bytes left from the 1-based start: 'abcdef' from 3 leaves 6 - 3 + 1 = 4, a length
  // of 2 cuts that to 2, and substr(2, 2) gives 'cd'. A start past the end or a negative length
  // ends up as 0.
  int64_t count = static_cast<int64_t>(source.size()) - from + 1;
  if (length != nullptr)
    count = std::min<int64_t>(count, IntegerArgument(length));
  count = std::max<int64_t>(count, 0);
  token.SetDataSize(static_cast<int32_t>(count + 1));
  // With a count of 0 the start may lie past the end, where substr throws std::out_of_range, so
  // the empty view is chosen without calling it.
  WriteText(token, count == 0 ? std::string_view() : std::string_view(source).substr(from - 1, count));
}

void Replace(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* searched = EvaluateArgument(token, 2, context);
  TExpToken* replacement = EvaluateArgument(token, 1, context);
  TExpToken* find = EvaluateArgument(token, 0, context);
  if (searched == nullptr || replacement == nullptr || find == nullptr)
    return;
  std::string text(TokenText(*searched));
  std::string_view oldText = TokenText(*find);
  std::string_view newText = TokenText(*replacement);
  // The final length is worked out first, so a result over the limit becomes NULL without being
  // built.
  if (!SizeTextResult(token, StrReplacedLength(oldText, newText, text) + 1))
    return;
  WriteText(token, StrReplace(oldText, newText, text)); // unchanged when equal or old is empty
}

void Trim(TExpToken& token, const TEvaluationContext& context) {
  const TExpToken* trimToken = token.GetArgumentExpToken(0); // a constant, read as it stands
  TExpToken* text = EvaluateArgument(token, 1, context);
  if (text == nullptr)
    return;
  token.CopyValue(*text);
  std::string trimmed(TokenText(token));
  // Just the first byte of the trim constant is used; a missing constant gives the zero byte.
  const char c = trimToken == nullptr ? 0 : static_cast<char>(trimToken->Value()[0]);
  if (token.TokenOperator == eoTRIMLEADING)
    StrTrimLeading(trimmed, c);
  else if (token.TokenOperator == eoTRIMTRAILING)
    StrTrimTrailing(trimmed, c);
  else
    StrTrimBoth(trimmed, c);
  WriteText(token, trimmed);
}

void LeftRightRepeat(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* text = EvaluateArgument(token, 0, context);
  TExpToken* countToken = EvaluateArgument(token, 1, context);
  if (text == nullptr)
    return;
  const int64_t n = CountArgument(countToken);
  std::string source(TokenText(*text));
  if (token.TokenOperator == eoREPEAT) {
    // Sized from the declared length, not the current one: a DataSize of 11 repeated 3 times needs
    // 3 * 10 + 1 = 31. A shorter current text simply leaves part of that unused.
    if (!SizeTextResult(token, n * (int64_t{text->DataSize()} - 1) + 1))
      return;
    WriteText(token, n > 0 ? StrRepeat(source, static_cast<int>(n)) : std::string());
    return;
  }
  if (!SizeTextResult(token, n + 1))
    return;
  const int count = static_cast<int>(n);
  WriteText(token, token.TokenOperator == eoLEFT ? StrLeft(source, count) : StrRight(source, count));
}

void PosOccurs(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* find = EvaluateArgument(token, 0, context);
  TExpToken* searched = EvaluateArgument(token, 1, context);
  int32_t value = 0;
  // A missing argument or a NULL searched text gives the number 0, not NULL.
  if (find != nullptr && searched != nullptr && !searched->IsNull)
    value = token.TokenOperator == eoPOS ? StrPosition(TokenText(*find), TokenText(*searched))
                                         : StrOccurs(TokenText(*find), TokenText(*searched));
  PutInt32(token.Value(), value);
}

} // namespace

bool EvaluateTextFunction(TExpToken& token, const TEvaluationContext& context) {
  switch (token.TokenOperator) {
  case eoUPPER:
  case eoLOWER:
    CaseMap(token, context, token.TokenOperator == eoUPPER);
    return true;
  case eoSUBSTRING:
    Substring(token, context);
    return true;
  case eoREPLACE:
    Replace(token, context);
    return true;
  case eoPOS:
  case eoOCCURS:
    PosOccurs(token, context);
    return true;
  case eoTRIMLEADING:
  case eoTRIMTRAILING:
  case eoTRIMBOTH:
    Trim(token, context);
    return true;
  case eoLENGTH: {
    TExpToken* text = EvaluateArgument(token, 0, context);
    // Counts the bytes of the current text, not the declared size.
    PutInt32(token.Value(),
             text == nullptr || text->IsNull ? 0 : static_cast<int32_t>(TokenText(*text).size()));
    return true;
  }
  case eoLEFT:
  case eoRIGHT:
  case eoREPEAT:
    LeftRightRepeat(token, context);
    return true;
  case eoCONCAT: {
    TExpToken* a = EvaluateArgument(token, 0, context);
    TExpToken* b = EvaluateArgument(token, 1, context);
    if (a == nullptr || b == nullptr)
      return true;
    // Both sizes include a terminator and the result needs one, so 11 and 6 give 16.
    if (!SizeTextResult(token, int64_t{a->DataSize()} + b->DataSize() - 1))
      return true;
    token.DataDecimals = 0;
    // The joining is left to eoADD, so CONCAT and + follow the same rules.
    EvaluateBinaryOperator(eoADD, *a, *b, token, context.LocaleID);
    return true;
  }
  default:
    return false;
  }
}

} // namespace qorvan
