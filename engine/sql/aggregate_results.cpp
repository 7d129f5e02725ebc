// Aggregate columns, GROUP BY and HAVING. A grouped or aggregate SELECT builds its rows in the result
// table itself: each candidate row is written in accumulator form (an AVG column holds the sum, its
// hidden count column the number of values), rows of one group are folded together, and averages are
// finished at the end. Engine rules: a null value leaves an accumulator alone (a null accumulator takes
// the next value), AVG of integers divides as integers, COUNT is never null, and text compares under
// the query's locale.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/row_progress.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <array>
#include <cmath>
#include <cstring>

namespace qorvan {

namespace {

constexpr size_t kMaxGroupByColumns = 1024;

bool IsAggregateFunction(const TExpToken& token) {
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

// A field value of the result table, read into a zeroed buffer.
struct TFieldValue {
  std::array<uint8_t, 513> Bytes{};
  bool Null = true;
};

TFieldValue ReadValue(TDataCursor& cursor, uint16_t column, const uint8_t* row) {
  TFieldValue value;
  bool blank = true;
  cursor.GetField(column, row, value.Bytes.data(), blank);
  value.Null = blank;
  return value;
}

// Orders two values of one result type; text under the locale.
int CompareValues(uint8_t type, const uint8_t* a, const uint8_t* b, uint32_t localeID) {
  const auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  switch (type) {
  case dtString:
    return CompareLocaleStr(localeID, reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                            false);
  case dtSmallInt:
    return sign(GetInt16(a), GetInt16(b));
  case dtWord:
    return sign(GetFixed16(a), GetFixed16(b));
  case dtInteger:
  case dtDate:
  case dtTime:
    return sign(GetInt32(a), GetInt32(b));
  case dtLargeInt:
    return sign(GetInt64(a), GetInt64(b));
  case dtFloat:
  case dtTimeStamp:
    return sign(GetDouble(a), GetDouble(b));
  case dtBcd:
    return sign(BcdToCurrency(a), BcdToCurrency(b));
  case dtBoolean:
    return sign(GetFixed16(a) != 0, GetFixed16(b) != 0);
  default:
    return std::memcmp(a, b, 1);
  }
}

// target += addend for a numeric result type; false for a type that does not add.
bool AddValues(uint8_t type, uint8_t decimals, uint8_t* target, const uint8_t* addend) {
  switch (type) {
  case dtSmallInt:
    PutInt16(target, static_cast<int16_t>(GetInt16(target) + GetInt16(addend)));
    return true;
  case dtWord:
    PutFixed16(target, static_cast<uint16_t>(GetFixed16(target) + GetFixed16(addend)));
    return true;
  case dtInteger:
    PutInt32(target, static_cast<int32_t>(static_cast<uint32_t>(GetInt32(target)) +
                                          static_cast<uint32_t>(GetInt32(addend))));
    return true;
  case dtLargeInt:
    PutInt64(target, static_cast<int64_t>(static_cast<uint64_t>(GetInt64(target)) +
                                          static_cast<uint64_t>(GetInt64(addend))));
    return true;
  case dtFloat:
    PutDouble(target, GetDouble(target) + GetDouble(addend));
    return true;
  case dtBcd:
    CurrencyToBcd(BcdToCurrency(target) + BcdToCurrency(addend), decimals, target);
    return true;
  default:
    return false;
  }
}

} // namespace

bool TDataQuery::AggregatesSupported() const {
  if (FHasAggregateCalcs)
    return false;
  for (const auto& field : FResultFields)
    if (field->FCalculationType == rcStdDev || field->FCalculationType == rcStdDevSum ||
        field->FCalculationType == rcRunSum || field->FCalculationType == rcList)
      return false;
  return true;
}

void TDataQuery::CheckGroupByFields() {
  if (FGroupByFields.size() > kMaxGroupByColumns)
    Verifier().GeneralError(*FGroupByFields[kMaxGroupByColumns]->FExpressionTokens,
                            "Maximum number of GROUP BY columns (1024) exceeded");
  for (const auto& entry : FGroupByFields)
    ResolveResultColumnEntry(*entry->FExpressionTokens, entry->FFieldName, entry->FAliasName,
                             entry->FFieldNum, "GROUP BY");
}

void TDataQuery::VerifyHavingExpression(bool secondPass) {
  TExpressionVerifier& verifier = Verifier();
  if (!secondPass) {
    verifier.SetFieldCallback([this](TExpToken& field) {
      const TExpToken* upper = field.UpperExpToken();
      if (upper != nullptr && IsAggregateFunction(*upper))
        return BindSourceField(field);
      return true;
    });
  } else {
    verifier.SetFieldCallback([this](TExpToken& field) {
      uint16_t resultNum = 0;
      const TResultField* result = FindResultField(true, field.FieldName, field.SourceAlias, resultNum);
      if (result == nullptr)
        return false;
      field.FieldNumber = resultNum;
      field.SourceAlias = result->FAliasName;
      field.DataSource = nullptr;
      field.DataType = result->FResultDataType;
      field.SubType = result->FResultSubType;
      field.SetDataSize(result->FResultDataSize);
      field.DataDecimals = result->FResultDataDecimals;
      return true;
    });
  }
  verifier.SetTableCallback([this](const std::string& name) -> TExpObject* { return AddExtraTable(name); });
  verifier.VerifyExpression(*FHavingExpressionTokens, true, true);
  verifier.CheckTypes(*FHavingExpressionTokens, TDataTypeSet{dtBoolean}, TSubTypeSet{stPlain}, false);
}

void TDataQuery::ReplaceHavingAggregates(TExpToken& token) {
  if (token.TokenType == etUNARY || token.TokenType == etBINARY) {
    if (token.LeftExpToken())
      ReplaceHavingAggregates(*token.LeftExpToken());
    if (token.RightExpToken())
      ReplaceHavingAggregates(*token.RightExpToken());
    return;
  }
  if (token.TokenType != etFUNC || !IsAggregateFunction(token))
    return;
  const TResultField* found = nullptr;
  for (const auto& field : FResultFields)
    if (field->FCalculationType != rcNone && CompareExpTokens(field->FExpressionTokens.get(), &token)) {
      found = field.get();
      break;
    }
  if (found == nullptr)
    Verifier().GeneralError(token, "Expression in HAVING clause not found in source columns");
  token.ClearArgumentExpTokens();
  token.TokenType = etFIELD;
  token.TokenOperator = eoFIELD;
  token.FieldName = found->FResultName;
  token.SourceAlias.clear();
  token.FieldNumber = found->FResultNum;
  token.DataType = found->FResultDataType;
  token.SubType = found->FResultSubType;
  token.SetDataSize(found->FResultDataSize);
  token.DataDecimals = found->FResultDataDecimals;
}

void TDataQuery::EvaluateResultTokens(TDataCursor& result, const uint8_t* row, TExpToken& token) {
  EvaluateExpTokens(
      token, nullptr, this,
      [&result, row](TExpObject*, const uint8_t*, TExpToken& field) {
        TFieldValue value = ReadValue(result, field.FieldNumber, row);
        field.IsNull = value.Null;
        const TFieldDefinition& definition = result.GetFieldDefinitionByPos(field.FieldNumber);
        if (definition.DataType == dtString) {
          const size_t length =
              strnlen(reinterpret_cast<const char*>(value.Bytes.data()), value.Bytes.size() - 1);
          field.SetDataSize(static_cast<int32_t>(length) + 1);
          std::memcpy(field.Value(), value.Bytes.data(), length + 1);
          return;
        }
        field.SetDataSize(definition.DataSize);
        std::memcpy(field.Value(), value.Bytes.data(), definition.DataSize);
      },
      EvaluationLocale());
}

bool TDataQuery::EvaluateHaving(const uint8_t* row) {
  TExpToken& condition = *FHavingExpressionTokens;
  EvaluateResultTokens(*FResultTable, row, condition);
  return !condition.IsNull && condition.Value() != nullptr && GetFixed16(condition.Value()) != 0;
}

void TDataQuery::FillAggregateColumns(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  for (const auto& pointer : FResultFields) {
    TResultField& field = *pointer;
    if (field.FCalculationType == rcNone)
      continue;
    const uint16_t column = field.FResultNum;
    TExpToken* argument = field.FExpressionTokens ? field.FExpressionTokens->GetArgumentExpToken(0) : nullptr;
    if (field.FCountAll || argument == nullptr) {
      FValueBuffer.fill(0);
      PutInt32(FValueBuffer.data(), 1);
      result.PutField(column, row, FValueBuffer.data());
      continue;
    }
    EvaluateSourceTokens(*argument);
    if (argument->IsNull || argument->Value() == nullptr) {
      result.PutField(column, row, nullptr);
      continue;
    }
    FValueBuffer.fill(0);
    if (field.FCalculationType == rcCount) {
      PutInt32(FValueBuffer.data(), 1);
    } else {
      const size_t copied =
          std::min<size_t>(static_cast<size_t>(std::max(argument->DataSize(), 0)), FValueBuffer.size() - 1);
      std::memcpy(FValueBuffer.data(), argument->Value(), copied);
      if (argument->DataType != field.FResultDataType &&
          !ConvertDataValue(argument->DataType, static_cast<uint16_t>(copied), argument->DataDecimals,
                            field.FResultDataType, field.FResultDataSize, field.FResultDataDecimals,
                            FValueBuffer.data()))
        ExecuteError("Internal error: type mismatch in the aggregate column " + field.FExpressionLiteral);
      FValueBuffer.back() = 0;
    }
    result.PutField(column, row, FValueBuffer.data());
    if (field.FCalculationType == rcAvg && field.FCountNum != 0) {
      FValueBuffer.fill(0);
      PutInt32(FValueBuffer.data(), 1);
      result.PutField(field.FCountNum, row, FValueBuffer.data());
    }
  }
}

void TDataQuery::AccumulateGroupRow(const uint8_t* newRow, uint8_t* stored) {
  TDataCursor& result = *FResultTable;
  const uint32_t locale = EvaluationLocale();
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    if (field.FCalculationType == rcNone)
      continue;
    const TFieldValue incoming = ReadValue(result, field.FResultNum, newRow);
    if (incoming.Null)
      continue;
    TFieldValue current = ReadValue(result, field.FResultNum, stored);
    bool write = true;
    if (current.Null) {
      current = incoming;
    } else {
      switch (field.FCalculationType) {
      case rcMin:
        write = CompareValues(field.FResultDataType, incoming.Bytes.data(), current.Bytes.data(), locale) < 0;
        current = write ? incoming : current;
        break;
      case rcMax:
        write = CompareValues(field.FResultDataType, incoming.Bytes.data(), current.Bytes.data(), locale) > 0;
        current = write ? incoming : current;
        break;
      default:
        if (!AddValues(field.FResultDataType, field.FResultDataDecimals, current.Bytes.data(),
                       incoming.Bytes.data()))
          ExecuteError("Invalid aggregate over the column " + field.FExpressionLiteral);
        break;
      }
    }
    if (write)
      result.PutField(field.FResultNum, stored, current.Bytes.data());
    if (field.FCalculationType == rcAvg && field.FCountNum != 0) {
      // One more value counted for the average.
      const TFieldValue count = ReadValue(result, field.FCountNum, stored);
      std::array<uint8_t, 4> next{};
      PutInt32(next.data(), (count.Null ? 0 : GetInt32(count.Bytes.data())) + 1);
      result.PutField(field.FCountNum, stored, next.data());
    }
  }
}

void TDataQuery::FinishAggregateRow(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    if (field.FCalculationType == rcCount) {
      if (ReadValue(result, field.FResultNum, row).Null) {
        std::array<uint8_t, 4> zero{};
        result.PutField(field.FResultNum, row, zero.data());
      }
      continue;
    }
    if (field.FCalculationType != rcAvg || field.FCountNum == 0)
      continue;
    TFieldValue sum = ReadValue(result, field.FResultNum, row);
    if (sum.Null)
      continue;
    const TFieldValue countValue = ReadValue(result, field.FCountNum, row);
    const int64_t count = countValue.Null ? 0 : GetInt32(countValue.Bytes.data());
    uint8_t* value = sum.Bytes.data();
    switch (field.FResultDataType) {
    case dtSmallInt:
      PutInt16(value, static_cast<int16_t>(count == 0 ? 0 : GetInt16(value) / count));
      break;
    case dtWord:
      PutFixed16(value, static_cast<uint16_t>(count == 0 ? 0 : GetFixed16(value) / count));
      break;
    case dtInteger:
      PutInt32(value, static_cast<int32_t>(count == 0 ? 0 : GetInt32(value) / count));
      break;
    case dtLargeInt:
      PutInt64(value, count == 0 ? 0 : GetInt64(value) / count);
      break;
    case dtFloat:
    case dtTimeStamp:
      PutDouble(value, count == 0 ? 0.0 : GetDouble(value) / static_cast<double>(count));
      break;
    case dtBcd:
      CurrencyToBcd(count == 0 ? 0
                               : static_cast<TCurrency>(std::llround(
                                     static_cast<double>(BcdToCurrency(value)) / static_cast<double>(count))),
                    field.FResultDataDecimals, value);
      break;
    default:
      break;
    }
    result.PutField(field.FResultNum, row, value);
  }
}

bool TDataQuery::GenerateAggregateResult(TSourceTable& driver, TRowProgress& progress) {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> newRow(result.RecordSize()), stored(result.RecordSize());
  const bool single = FSingleRowResult;
  int32_t count = 0;
  bool aborted = false;
  if (single && FSimpleFunctionResult && !FScanExpressionTokens && !FTempScanExpressionTokens) {
    GenerateSimpleFunctionResult(driver);
    return true;
  }
  if (single)
    result.InitRecord(stored.data());
  else
    result.SetIndexName("GroupBy");
  bool current = FirstSourceRecord();
  while (current) {
    if (!progress.Reached()) {
      aborted = true;
      break;
    }
    if (!EvaluateScanExpression() || !EvaluateTempScanExpression()) {
      current = NextSourceRecord();
      continue;
    }
    if (RowLimitReached(count))
      break;
    result.InitRecord(newRow.data());
    FillResultRow(newRow.data());
    FillAggregateColumns(newRow.data());
    if (single) {
      if (count == 0)
        stored = newRow;
      else
        AccumulateGroupRow(newRow.data(), stored.data());
    } else if (result.ExactFind(newRow.data(), stored.data())) {
      AccumulateGroupRow(newRow.data(), stored.data());
      result.ModifyRecord(stored.data(), false, false, true);
    } else {
      result.AppendRecord(newRow.data(), true, true, true, true, false);
    }
    ++count;
    current = NextSourceRecord();
  }
  if (aborted)
    return false;
  if (single) {
    FinishAggregateRow(stored.data());
    if (!FHavingExpressionTokens || EvaluateHaving(stored.data()))
      result.AppendRecord(stored.data(), true, true, true, true, false);
    return true;
  }
  // Finish every group: averages, counts, and HAVING.
  result.SetIndexName("GroupBy");
  result.SetToBegin();
  std::vector<uint8_t> row(result.RecordSize());
  uint16_t status = result.GetNextRecord(row.data());
  while (status == 0) {
    FinishAggregateRow(row.data());
    if (FHavingExpressionTokens && !EvaluateHaving(row.data())) {
      // A delete leaves the cursor on the row after the deleted one.
      result.DeleteRecord(row.data(), false);
      status = result.GetCurrentRecord(row.data(), false);
      continue;
    }
    result.ModifyRecord(row.data(), false, false, true);
    status = result.GetNextRecord(row.data());
  }
  return true;
}

} // namespace qorvan
