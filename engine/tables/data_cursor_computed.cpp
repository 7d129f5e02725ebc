// Computed fields of a cursor: fields of its mapping that hold an expression over the table's stored
// fields instead of a stored value. Their values live behind the record in every record buffer of
// the cursor and are worked out again whenever a record is read or one of its stored fields written.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_token.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

void TDataCursor::CalculateExpressionFields(uint8_t* recordBuffer) {
  if (!FHasExpressionFields || FCalculatingFields || FDataTable == nullptr)
    return;
  struct TGuard {
    bool& Flag;
    explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
    ~TGuard() { Flag = false; }
  } guard(FCalculatingFields);
  TCursorFilterSet& reader = FilterSet();
  const pEvaluateFieldCallback readField = [&reader](TExpObject*, const uint8_t* record, TExpToken& token) {
    reader.GetFilterFieldValue(record, token);
  };
  std::vector<uint8_t> value;
  for (const TFieldDefinition& field : FFieldDefinitions) {
    if (!field.ExpressionField || field.ExpressionTokens == nullptr)
      continue;
    // The tree belongs to whoever mapped the field; evaluating leaves its values in its tokens.
    auto& tree = *const_cast<TExpToken*>(static_cast<const TExpToken*>(field.ExpressionTokens));
    EvaluateExpTokens(tree, recordBuffer, nullptr, readField, LocaleID());
    if (tree.IsNull || tree.Value() == nullptr) {
      PutFieldValue(field, recordBuffer, nullptr, true, LocaleID());
      continue;
    }
    // Bytes after a text's end stay zero, and a shorter value is padded with zeros.
    const size_t size = static_cast<size_t>(std::max(tree.DataSize(), 0));
    value.assign(std::max<size_t>(size, field.DataSize) + 1, 0);
    std::memcpy(value.data(), tree.Value(), size);
    PutFieldValue(field, recordBuffer, value.data(), true, LocaleID());
  }
}

} // namespace qorvan
