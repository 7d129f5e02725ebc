/*
 * Evaluates the functions that depend on the record source behind a token: full-text search,
 * full-text occurrence counts and the last autoinc value of a table. EvaluateSourceFunction picks
 * the work by operator and returns false for an operator it does not handle. The text functions
 * use the source of their column argument, the autoinc ones the source of the token itself.
 * Without a usable source the result is false or 0, not an error.
 */
#include "engine/expr/evaluator.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/function_groups.h"
#include "engine/runtime/coding.h"

#include <algorithm>

namespace qorvan {
namespace {

TExpRecordSource* RecordSource(const TExpToken* token) {
  return token == nullptr ? nullptr : dynamic_cast<TExpRecordSource*>(token->DataSource);
}

// The column value as the full-text routines take it: its DataSize - 1 bytes.
std::string_view ColumnValue(const TExpToken& column) {
  // DataSize counts one byte more than the value, so a DataSize of 21 in a buffer of 21 gives 20
  // bytes; the outer max turns a DataSize of 0 into an empty view.
  const int32_t length = std::max(0, std::min(column.DataSize() - 1, column.ValueBufferSize()));
  return {reinterpret_cast<const char*>(column.Value()), static_cast<size_t>(length)};
}

void TextSearchOrOccurs(TExpToken& token, const TEvaluationContext& context) {
  TBooleanResultGuard normalise(token);
  TExpToken* words = EvaluateArgument(token, 0, context);
  TExpToken* column = EvaluateArgument(token, 1, context);
  TExpRecordSource* source = RecordSource(column);
  const bool search = token.TokenOperator == eoTEXTSEARCH;
  if (words == nullptr || column == nullptr || source == nullptr) {
    if (search)
      PutBoolean(token, false);
    else
      PutInt32(token.Value(), 0);
    return;
  }
  if (search)
    PutBoolean(token, source->TextSearch(column->FieldNumber, column->FieldName, TokenText(*words),
                                         ColumnValue(*column)));
  else
    PutInt32(token.Value(), source->TextOccurs(column->FieldNumber, column->FieldName, TokenText(*words),
                                               TokenText(*column)));
}

} // namespace

bool EvaluateSourceFunction(TExpToken& token, const TEvaluationContext& context) {
  switch (token.TokenOperator) {
  case eoTEXTSEARCH:
  case eoTEXTOCCURS:
    TextSearchOrOccurs(token, context);
    return true;
  case eoLASTAUTOINC:
  case eoIDENTCURRENT: { // the table name argument is a constant and is not evaluated
    TExpRecordSource* source = RecordSource(&token);
    // VerifyAutoIncTable fills this DataSource during verification when it has a table callback.
    PutInt32(token.Value(), source != nullptr && source->IsQuerySourceTable() ? source->LastAutoIncID() : 0);
    return true;
  }
  default:
    return false;
  }
}

} // namespace qorvan
