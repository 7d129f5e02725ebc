#pragma once

// The filter text of in-memory datasets: field names (plain, or in brackets when they hold blanks),
// literals ('text' with '' for a quote, numbers with a point, NULL, TRUE, FALSE), the comparisons
// = <> < > <= >=, AND, OR, NOT and parentheses. A field alone is a Boolean test.
//
// A comparison with a Null side is false, except "= NULL" (true for Null) and "<> NULL". Texts compare
// by the locale's collation, without regard to case under foCaseInsensitive; a text literal ending in
// '*' matches by prefix with = and <> unless foNoPartialCompare. A literal compared with a date field is
// read as a date in the format settings, with a number field as a number.

#include "platform/data/db_types.h"
#include "platform/data/format_settings.h"
#include "platform/data/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TFilterExpression {
public:
  struct TNode;
  // Raises EDatabaseError "Invalid filter expression: <reason>" for text it cannot read.
  explicit TFilterExpression(const std::string& text);
  ~TFilterExpression();
  TFilterExpression(const TFilterExpression&) = delete;
  TFilterExpression& operator=(const TFilterExpression&) = delete;

  // Every field name the expression reads, in order of appearance.
  const std::vector<std::string>& FieldNames() const { return FNames; }

  // `fieldValue` gives the value of a named field and its type (for reading literals against it).
  using TFieldReader = std::function<TVariant(const std::string& name, TFieldType& type)>;
  bool Evaluate(const TFieldReader& fieldValue, const TFilterOptions& options,
                const TFormatSettings& fs) const;

private:
  std::unique_ptr<TNode> FRoot;
  std::vector<std::string> FNames;
};

} // namespace platform
