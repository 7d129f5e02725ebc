#pragma once

// The clause records of a query tree: select-list columns, INSERT and UPDATE targets and values,
// column and index definitions, ORDER BY and GROUP BY items. They are plain records that the grammar
// fills and preparation completes; each owns the expression trees it holds. One thread at a time.

#include "engine/expr/exp_token.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataQuery;
class TSourceTable;

// One select-list column (visible, or hidden for an aggregate inside a larger expression). A hidden
// field is the DataSource of the aggregate token it stands for in the visible column's tree.
class TResultField : public TExpObject {
public:
  explicit TResultField(TDataQuery& owner) : FDataQuery(owner) {}
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  const std::string& FieldName() const { return FFieldName; }
  // Stores a different name and, while no result name is set and the name is not "*", makes it the
  // result name too.
  void SetFieldName(const std::string& value);

  TDataQuery& FDataQuery;
  TSourceTable* FSourceTable = nullptr;
  uint16_t FFieldNum = 0;
  std::string FAliasName; // the table qualifier
  uint8_t FDataType = 0, FSubType = 0;
  uint16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FResultName;
  bool FAutoResultName = true; // the result name is derived, not written
  uint16_t FResultNum = 0;
  uint8_t FResultDataType = 0, FResultSubType = 0;
  uint16_t FResultDataSize = 0;
  uint8_t FResultDataDecimals = 0;
  bool FIsExpression = false;
  TResultCalculation FCalculationType = rcNone;
  uint16_t FCountNum = 0, FSumNum = 0;
  bool FCountAll = false;
  std::string FListSeparator;
  bool FIsHidden = false;
  bool FIsAggregateExpression = false;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
  std::string FResultExpressionLiteral;
  std::unique_ptr<TExpToken> FResultExpressionTokens;

private:
  std::string FFieldName;
};

// A target column of INSERT (column list) or UPDATE (SET).
class TUpdateField {
public:
  explicit TUpdateField(TDataQuery& owner) : FDataQuery(owner) {}
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery& FDataQuery;
  TSourceTable* FSourceTable = nullptr;
  std::string FFieldName;
  uint16_t FFieldNum = 0;
  std::string FAliasName;
  uint8_t FDataType = 0, FSubType = 0;
  uint16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
};

// A value of INSERT ... VALUES or of an UPDATE assignment.
class TUpdateValue {
public:
  explicit TUpdateValue(TDataQuery& owner) : FDataQuery(owner) {}
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery& FDataQuery;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
};

// A column of CREATE TABLE, or a change of ALTER TABLE (add, redefine, drop).
class TCreateField {
public:
  explicit TCreateField(TDataQuery& owner) : FDataQuery(owner) {}
  TCreateField(const TCreateField&) = delete;
  TCreateField& operator=(const TCreateField&) = delete;

  TDataQuery& FDataQuery;
  std::string FFieldName;
  std::string FNewFieldName;
  uint16_t FFieldNum = 0;
  uint8_t FDataType = 0, FSubType = 0;
  uint16_t FLength = 0;
  uint8_t FDecimals = 0;
  std::string FDescription;
  bool FDescriptionSet = false;
  bool FRequired = false, FRequiredSet = false;
  uint8_t FCharCase = ccNoChange;
  bool FCharCaseSet = false;
  uint8_t FCompression = 0;
  bool FCompressionSet = false;
  std::string FMinimumValue, FMaximumValue, FDefaultValue;
  bool FMinimumValueSet = false, FMaximumValueSet = false, FDefaultValueSet = false;
  bool FAddField = false, FRedefineField = false, FDropField = false;
  uint16_t FAtPos = 0; // 0: not given
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens; // the column name as parsed
  std::string FNewExpressionLiteral;
  std::unique_ptr<TExpToken> FNewExpressionTokens; // the new name of a redefined column
  bool FOnlyIfExists = false, FOnlyIfNotExists = false;
};

// A column of an index definition.
class TCreateIndexField {
public:
  explicit TCreateIndexField(TDataQuery& owner) : FDataQuery(owner) {}
  TCreateIndexField(const TCreateIndexField&) = delete;
  TCreateIndexField& operator=(const TCreateIndexField&) = delete;

  TDataQuery& FDataQuery;
  std::string FFieldName;
  bool FDescending = false;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
};

// An index of CREATE TABLE, ALTER TABLE or CREATE INDEX, or the full-text index (no name: the primary).
class TCreateIndex {
public:
  explicit TCreateIndex(TDataQuery& owner) : FDataQuery(owner) {}
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  TDataQuery& FDataQuery;
  std::string FIndexName;
  std::vector<std::unique_ptr<TCreateIndexField>> FFieldsList;
  bool FUnique = false, FCaseInsensitive = false;
  uint8_t FCompressionLevel = 0; // a TKeyCompressionType
  bool FNoKeyStats = false, FAddIndex = false, FRedefineIndex = false, FDropIndex = false, FTextIndex = false;
  int32_t FLine = 0, FColumn = 0; // where the definition starts
};

// An ORDER BY item.
class TOrderByField {
public:
  explicit TOrderByField(TDataQuery& owner) : FDataQuery(owner) {}
  TOrderByField(const TOrderByField&) = delete;
  TOrderByField& operator=(const TOrderByField&) = delete;

  TDataQuery& FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  uint16_t FFieldNum = 0; // a column position when the item is a number
  bool FDescending = false;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
};

// A GROUP BY item.
class TGroupByField {
public:
  explicit TGroupByField(TDataQuery& owner) : FDataQuery(owner) {}
  TGroupByField(const TGroupByField&) = delete;
  TGroupByField& operator=(const TGroupByField&) = delete;

  TDataQuery& FDataQuery;
  std::string FFieldName;
  std::string FAliasName;
  uint16_t FFieldNum = 0;
  std::string FExpressionLiteral;
  std::unique_ptr<TExpToken> FExpressionTokens;
};

// True for the aggregate functions of a select list (SUM, RUNSUM, COUNT, MIN, MAX, AVG, STDDEV, LIST).
inline bool IsAggregateFunction(const TExpToken& token) {
  if (token.TokenType != etFUNC)
    return false;
  switch (token.TokenOperator) {
  case eoSUM:
  case eoRUNSUM:
  case eoCOUNT:
  case eoMIN:
  case eoMAX:
  case eoAVG:
  case eoSTDDEV:
  case eoLIST:
    return true;
  default:
    return false;
  }
}

} // namespace qorvan
