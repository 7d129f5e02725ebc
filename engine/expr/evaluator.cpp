/*
 * Walks an expression tree from the root down and leaves each computed value in its own token.
 * EvaluateToken chooses by token type; the helpers for binary, compare, extended and function
 * tokens call back into it for their operands, then let the operator kernels combine the results.
 * All of them share one read-only TEvaluationContext, passed by reference. Operands must be
 * evaluated before a kernel reads them, and some helpers use the result token as scratch space on
 * the way.
 */
#include "engine/expr/evaluator.h"

#include "engine/expr/evaluation_context.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/operator_kernels.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {
namespace {

// Any nonzero 16-bit value counts as true; IsNull is not looked at.
bool StoredTrue(const TExpToken& token) {
  return GetFixed16(token.Value()) != 0;
}

[[noreturn]] void RaiseMissingFieldCallback(const TExpToken& field) {
  TErrorContext context;
  context.Message = "Internal error: Column \"" + field.FieldName + "\" specified illegally";
  RaiseError(QORVAN_SQLPARSE, context);
}

// Does nothing when an operand is missing. AND and OR evaluate the right side only if the left
// does not settle the result; other operators evaluate both sides.
void EvaluateBinary(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* left = token.LeftExpToken();
  TExpToken* right = token.RightExpToken();
  if (left == nullptr || right == nullptr)
    return;
  const TExpOperator op = token.TokenOperator;
  if (op == eoAND || op == eoOR) {
    EvaluateToken(*left, context);
    // The left's stored value decides, null flags take no part; the value is copied as it stands.
    if (StoredTrue(*left) == (op == eoOR)) {
      PutFixed16(token.Value(), GetFixed16(left->Value()));
      return;
    }
    EvaluateToken(*right, context);
    EvaluateBinaryOperator(op, *left, *right, token, context.LocaleID);
    return;
  }
  EvaluateToken(*left, context);
  EvaluateToken(*right, context);
  if (op == eoADD && IsTextKind(left->DataType) && IsTextKind(right->DataType)) {
    // Each DataSize counts a terminator, and the joined text needs one: "ab" (3) and "cde" (4)
    // give 2 + 3 + 1 = 6. The sum is 64-bit so that two large sizes cannot overflow before the
    // limit is tested.
    const int64_t size = (int64_t{left->DataSize()} - 1) + (int64_t{right->DataSize()} - 1) + 1;
    if (size > kMaxComputedTextSize) {
      SetTokenTextNull(token);
      return;
    }
    // The size must be set before the kernel writes the joined text. Two operands of size 0 would
    // give -1, hence the minimum of 1.
    token.SetDataSize(static_cast<int32_t>(size < 1 ? 1 : size));
    token.DataDecimals = 0;
  }
  EvaluateBinaryOperator(op, *left, *right, token, context.LocaleID);
}

void EvaluateCompare(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* left = token.LeftExpToken();
  TExpToken* right = token.RightExpToken();
  if (left == nullptr || right == nullptr)
    return;
  EvaluateToken(*left, context);
  EvaluateToken(*right, context);
  // The left operand's type alone picks the comparison. The partial length and case flag are
  // passed on for texts only.
  if (IsTextKind(left->DataType))
    EvaluateStringCompare(token.TokenOperator, token.PartialLength, token.CaseInsensitive, *left, *right,
                          token, context.LocaleID);
  else
    EvaluateBinaryOperator(token.TokenOperator, *left, *right, token, context.LocaleID);
}

// A NULL text or pattern counts as no match, so LIKE is false and NOT LIKE is true.
bool EvaluateLike(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* text = EvaluateArgument(token, 0, context);
  TExpToken* pattern = EvaluateArgument(token, 1, context);
  if (text == nullptr || pattern == nullptr || text->IsNull || pattern->IsNull)
    return false;
  char escape = 0;
  // Only the first byte is used; without a third argument the escape is 0.
  if (const TExpToken* escapeToken = token.GetArgumentExpToken(2)) // a constant, read as it stands
    escape = static_cast<char>(escapeToken->Value()[0]);
  return token.LikePattern(context.LocaleID, TokenText(*pattern), escape).Matches(TokenText(*text));
}

// The value is evaluated once, the members one by one until one is equal: for 3 IN (1, 3, x), x is
// not evaluated.
bool EvaluateInList(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* value = EvaluateArgument(token, 0, context);
  if (value == nullptr)
    return false;
  for (int i = 1; i < token.ArgumentCount(); ++i) {
    TExpToken* member = EvaluateArgument(token, i, context);
    if (member == nullptr)
      continue;
    // Each comparison is written into the IN token itself; the caller stores the final answer over
    // it.
    EvaluateBinaryOperator(eoEQ, *value, *member, token, context.LocaleID);
    if (StoredTrue(token))
      return true;
  }
  return false;
}

// The value is IN the sub-select when the filtered result has at least one row. The filter has to
// be built before the count is taken. An argument without a sub-select object counts as not found.
bool EvaluateSubIn(TExpToken& token) {
  const TExpToken* select = token.GetArgumentExpToken(1);
  auto* subSelect = select == nullptr ? nullptr : dynamic_cast<TExpSubSelect*>(select->SourceObject);
  if (subSelect == nullptr)
    return false;
  subSelect->BuildSubSelectFilter(token); // evaluates argument 0 itself
  return subSelect->SubSelectRecordCount() > 0;
}

// Both bounds are included, so 5 BETWEEN 1 AND 5 holds. All three operands are evaluated, but a
// value below the lower bound skips the second comparison.
bool EvaluateBetween(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* value = EvaluateArgument(token, 0, context);
  TExpToken* lower = EvaluateArgument(token, 1, context);
  TExpToken* upper = EvaluateArgument(token, 2, context);
  if (value == nullptr || lower == nullptr || upper == nullptr)
    return false;
  EvaluateBinaryOperator(eoGE, *value, *lower, token, context.LocaleID);
  if (!StoredTrue(token))
    return false;
  EvaluateBinaryOperator(eoLE, *value, *upper, token, context.LocaleID);
  return StoredTrue(token);
}

// The helpers answer the positive question, and comparing with the operator's form negates it: for
// NOT IN, not found is false == false, which is true. PutBoolean must come last, as the helpers
// may leave an intermediate result in the token.
void EvaluateExtBinary(TExpToken& token, const TEvaluationContext& context) {
  TBooleanResultGuard normalise(token);
  bool holds;
  switch (token.TokenOperator) {
  case eoLIKE:
  case eoNOTLIKE:
    holds = EvaluateLike(token, context) == (token.TokenOperator == eoLIKE);
    break;
  case eoIN:
  case eoNOTIN:
    holds = EvaluateInList(token, context) == (token.TokenOperator == eoIN);
    break;
  case eoSUBIN:
  case eoNOTSUBIN:
    holds = EvaluateSubIn(token) == (token.TokenOperator == eoSUBIN);
    break;
  case eoBETWEEN:
  case eoNOTBETWEEN:
    holds = EvaluateBetween(token, context) == (token.TokenOperator == eoBETWEEN);
    break;
  default:
    return;
  }
  PutBoolean(token, holds);
}

void EvaluateFunction(TExpToken& token, const TEvaluationContext& context) {
  switch (token.TokenOperator) {
  case eoSUM:
  case eoRUNSUM:
  case eoCOUNT:
  case eoMIN:
  case eoMAX:
  case eoAVG:
  case eoSTDDEV:
  case eoLIST:
    // The current row's input of the aggregate; the accumulation is the query's.
    if (TExpToken* input = EvaluateArgument(token, 0, context))
      token.CopyValue(*input);
    // The second argument of LIST is evaluated too, but its value stays in its own token.
    if (token.TokenOperator == eoLIST)
      EvaluateArgument(token, 1, context);
    break;
  case eoCASEOPTION:
  case eoCASERESULT:
    for (int i = 0; i < token.ArgumentCount(); ++i)
      EvaluateArgument(token, i, context);
    break;
  case eoSUBEXISTS:
  case eoNOTSUBEXISTS:
    // Nothing is evaluated for an EXISTS test here, so the token keeps the value it already holds.
    break;
  default:
    EvaluateFunctionToken(token, context);
    break;
  }
}

} // namespace

// Callers must test the result, since nullptr means there is no such argument.
TExpToken* EvaluateArgument(TExpToken& token, int index, const TEvaluationContext& context) {
  TExpToken* argument = token.GetArgumentExpToken(index);
  if (argument != nullptr)
    EvaluateToken(*argument, context);
  return argument;
}

// InvalidValue is cleared on every visited token, constants included. IsNull is cleared only for
// types that are computed anew, because a constant's null flag is part of its value.
void EvaluateToken(TExpToken& token, const TEvaluationContext& context) {
  token.InvalidValue = false;
  switch (token.TokenType) {
  case etUNARY:
    token.IsNull = false;
    if (TExpToken* operand = token.LeftExpToken()) {
      EvaluateToken(*operand, context);
      EvaluateUnaryOperator(token.TokenOperator, *operand, token);
    }
    break;
  case etBINARY:
    token.IsNull = false;
    EvaluateBinary(token, context);
    break;
  case etCOMPARE:
    token.IsNull = false;
    EvaluateCompare(token, context);
    break;
  case etEXTBINARY:
    token.IsNull = false;
    EvaluateExtBinary(token, context);
    break;
  case etFIELD:
    token.IsNull = false;
    // Covers both a missing pointer and an empty std::function, whose call would throw
    // std::bad_function_call instead of the engine's own error.
    if (context.FieldCallback == nullptr || !*context.FieldCallback)
      RaiseMissingFieldCallback(token);
    (*context.FieldCallback)(context.ClientData, context.RecordData, token);
    break;
  case etFUNC:
    token.IsNull = false;
    EvaluateFunction(token, context);
    break;
  default: // constants, tuples and NULL keep the value they carry
    break;
  }
}

void EvaluateExpTokens(TExpToken& token, const uint8_t* recordData, TExpObject* clientData,
                       const pEvaluateFieldCallback& fieldCallback, uint32_t localeID) {
  TEvaluationContext context;
  context.RecordData = recordData;
  context.ClientData = clientData;
  // The context holds only the callback's address, which is enough because it does not outlive
  // this call.
  context.FieldCallback = &fieldCallback;
  context.LocaleID = localeID;
  EvaluateToken(token, context);
}

} // namespace qorvan
