#pragma once

// EvaluateExpTokens: the engine's one evaluator of verified expression trees. It computes the value
// of a tree for one record and leaves every visited token's result in that token (the root's Value
// and IsNull are the answer; a condition reads the 16-bit boolean). Cursor filters, computed fields
// and every SQL clause evaluate through it.
//
// The engine's NULL rules hold (not three-valued logic): NULL equals NULL, comparisons, NOT, AND, OR
// and LIKE never give NULL; arithmetic with NULL, division by zero, failed conversions, failing
// mathematical functions (where a function says so) and failing custom functions give NULL.
// AND, OR, IN lists, IF, IFNULL, COALESCE and CASE evaluate only what decides their result; a skipped
// token keeps its value from an earlier evaluation.
//
// Raises QORVAN_SQLPARSE (11949) when a column token is met without a field callback; errors of the
// field callback, the sub-select filter and the full-text and auto-increment look-ups pass through,
// and so do EFloatingPointFault (a float fault of a function without a NULL rule) and EConvertError.
// The tree is used by one thread at a time; the evaluator keeps no state of its own.

#include "engine/expr/exp_token.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qorvan {

// Writes the column's value of the record into FieldToken.Value(), sets FieldToken.IsNull, and for
// text and BLOB columns sets FieldToken's DataSize to the value's length (text: length + 1).
using pEvaluateFieldCallback =
    std::function<void(TExpObject* clientData, const uint8_t* recordData, TExpToken& fieldToken)>;

// Token is the root; RecordData and ClientData go unchanged to the field callback (also for the
// columns inside custom-function arguments); FieldCallback may be empty for a column-free tree;
// LocaleID orders texts, LIKE, UPPER and LOWER (0: bytes).
void EvaluateExpTokens(TExpToken& token, const uint8_t* recordData, TExpObject* clientData,
                       const pEvaluateFieldCallback& fieldCallback, uint32_t localeID);

// What the evaluator needs of the source of a column's record (a source table of a query or a
// cursor), reached through the column token's DataSource. The cursors and the SQL processor
// implement it.
class TExpRecordSource : public TExpObject {
public:
  // True for a source table of a query (LASTAUTOINC and IDENT_CURRENT answer only for those).
  virtual bool IsQuerySourceTable() const = 0;
  // Whether the column value holds every search word / how many times it holds them.
  virtual bool TextSearch(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                          std::string_view fieldValue) = 0;
  virtual int32_t TextOccurs(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                             std::string_view fieldValue) = 0;
  // The last auto-increment value of the table behind the source.
  virtual int32_t LastAutoIncID() = 0;
  // The table name that stands in a custom-function parameter name.
  virtual std::string SourceTableName() const = 0;
};

// The sub-select of an IN (SELECT ...), reached through the SourceObject of the IN's argument 1.
class TExpSubSelect : public TExpObject {
public:
  // Installs or resets the filter that keeps the result rows matching the token's current left value.
  virtual void BuildSubSelectFilter(TExpToken& inToken) = 0;
  // Rows of the filtered result.
  virtual int64_t SubSelectRecordCount() = 0;
};

} // namespace qorvan
