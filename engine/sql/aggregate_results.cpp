// Aggregate columns, GROUP BY and HAVING. A grouped or aggregate SELECT builds its rows in the result
// table itself: each candidate row is written in accumulator form (an AVG column holds the sum, its
// hidden count column the number of values; a STDDEV column the sum of squares, with hidden count and
// sum columns; a LIST column the joined texts in its BLOB), rows of one group are folded together, and
// averages, deviations, running sums and expressions over aggregates are finished at the end. Engine rules: a
// null value leaves an accumulator alone (a null accumulator takes the next value), AVG of integers divides
// as integers, COUNT is never null, and text compares under the query's locale.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/index/index_file_format.h"
#include "engine/index/index_page.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/speed_switches.h"
#include "engine/runtime/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/result_key_batch.h"
#include "engine/sql/row_progress.h"
#include "engine/sql/scanned_rows.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qorvan {

namespace {

constexpr size_t kMaxGroupByColumns = 1024;

// A field value of the result table, read into a buffer whose bytes the field can use are zeroed
// first (clearing all 513 for every value read would cost more than folding the value).
struct TFieldValue {
  std::array<uint8_t, 513> Bytes;
  bool Null = true;
};

void ReadValueInto(TDataCursor& cursor, uint16_t column, const uint8_t* row, TFieldValue& value) {
  // A BLOB field reads as its 4-byte reference.
  const size_t size = std::max<size_t>(cursor.GetFieldDefinitionByPos(column).DataSize, 4);
  const size_t used = std::min<size_t>(value.Bytes.size(), size + 1);
  std::memset(value.Bytes.data(), 0, used);
  bool blank = true;
  cursor.GetField(column, row, value.Bytes.data(), blank);
  value.Null = blank;
}

TFieldValue ReadValue(TDataCursor& cursor, uint16_t column, const uint8_t* row) {
  TFieldValue value;
  ReadValueInto(cursor, column, row, value);
  return value;
}

// A non-BLOB field's bytes where they lie in a row, nullptr when null. The row's write zero-pads
// a text within the field, so it ends there as a value read out would.
const uint8_t* RowValue(const TFieldDefinition& field, const uint8_t* row) {
  return FieldIsNull(field, row) ? nullptr : FieldData(field, row);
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
  case dtDate:
  case dtTime:
    PutInt32(target, static_cast<int32_t>(static_cast<uint32_t>(GetInt32(target)) +
                                          static_cast<uint32_t>(GetInt32(addend))));
    return true;
  case dtLargeInt:
    PutInt64(target, static_cast<int64_t>(static_cast<uint64_t>(GetInt64(target)) +
                                          static_cast<uint64_t>(GetInt64(addend))));
    return true;
  case dtFloat:
  case dtTimeStamp:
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

void TDataQuery::ReplaceAggregateTokens(TExpToken& token) {
  switch (token.TokenType) {
  case etUNARY:
  case etBINARY:
    if (token.LeftExpToken())
      ReplaceAggregateTokens(*token.LeftExpToken());
    if (token.RightExpToken())
      ReplaceAggregateTokens(*token.RightExpToken());
    return;
  case etFUNC:
    if (IsAggregateFunction(token)) {
      const auto* hidden = dynamic_cast<const TResultField*>(token.DataSource);
      if (hidden == nullptr)
        ExecuteError("Internal error: aggregate without its result column in " + ExpTokensAsString(&token));
      token.ClearArgumentExpTokens();
      token.TokenType = etFIELD;
      token.TokenOperator = eoNOTDEFINED;
      token.FieldName = hidden->FResultName;
      token.FieldNumber = hidden->FResultNum;
      token.DataSource = nullptr;
      return;
    }
    [[fallthrough]];
  default:
    for (int i = 0; i < token.ArgumentCount(); ++i)
      if (TExpToken* argument = token.GetArgumentExpToken(i))
        ReplaceAggregateTokens(*argument);
    return;
  }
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

void TDataQuery::EvaluateResultTokens(TDataCursor& result, uint8_t* row, TExpToken& token) {
  EvaluateExpTokens(
      token, nullptr, this,
      [&result, row](TExpObject*, const uint8_t*, TExpToken& field) {
        const TFieldDefinition& definition = result.GetFieldDefinitionByPos(field.FieldNumber);
        if (definition.DataType == dtBlob) {
          // A BLOB column's value is its content, not the block reference the record holds.
          const bool memo = definition.SubType == stMemo;
          field.IsNull =
              !result.ValidBlobHandle(field.FieldNumber, row, false) && FieldIsNull(definition, row);
          int32_t size = 0;
          if (!field.IsNull) {
            result.OpenBlob(field.FieldNumber, row, kBlobReadMode, size, {.SystemBlob = true});
            try {
              field.SetDataSize(size + (memo ? 1 : 0));
              int32_t read = 0;
              if (size > 0)
                result.GetBlob(field.FieldNumber, row, 0, field.Value(), size, read, false);
            } catch (...) {
              result.FreeBlob(field.FieldNumber, row, false, true);
              throw;
            }
            result.FreeBlob(field.FieldNumber, row, false, true);
          } else {
            field.SetDataSize(memo ? 1 : 0);
          }
          if (memo)
            field.Value()[size] = 0;
          return;
        }
        TFieldValue value = ReadValue(result, field.FieldNumber, row);
        field.IsNull = value.Null;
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

bool TDataQuery::EvaluateHaving(uint8_t* row) {
  TExpToken& condition = *FHavingExpressionTokens;
  EvaluateResultTokens(*FResultTable, row, condition);
  return !condition.IsNull && condition.Value() != nullptr && GetFixed16(condition.Value()) != 0;
}

void TDataQuery::FillAggregateColumns(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  const auto putCount = [&](uint16_t column) {
    std::array<uint8_t, 4> one{};
    PutInt32(one.data(), 1);
    result.PutField(column, row, one.data());
  };
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TResultField& field = *FResultFields[i];
    if (field.FCalculationType == rcNone)
      continue;
    const uint16_t column = field.FResultNum;
    TExpToken* argument = field.FExpressionTokens ? field.FExpressionTokens->GetArgumentExpToken(0) : nullptr;
    if (field.FCountAll || argument == nullptr) {
      putCount(column);
      continue;
    }
    if (CopyAggregateArgument(i, *argument, row))
      continue;
    EvaluateSourceTokens(*argument);
    if (argument->IsNull || argument->Value() == nullptr) {
      // A null value leaves the hidden count and sum columns alone.
      result.PutField(column, row, nullptr);
      continue;
    }
    if (field.FCalculationType == rcCount) {
      putCount(column);
      continue;
    }
    if (field.FCalculationType == rcList) {
      const auto* text = reinterpret_cast<const char*>(argument->Value());
      const size_t length =
          strnlen(text, static_cast<size_t>(std::clamp<int32_t>(
                            argument->DataSize(), 0, static_cast<int32_t>(argument->ValueBufferSize()))));
      if (length == 0)
        continue;
      int32_t size = 0;
      result.OpenBlob(column, row, kBlobReadWriteMode, size, {.SystemBlob = true});
      result.PutBlob(column, row, 0, argument->Value(), static_cast<int32_t>(length), false);
      continue;
    }
    const size_t copied =
        std::min<size_t>(static_cast<size_t>(std::max(argument->DataSize(), 0)), FValueBuffer.size() - 1);
    // Bytes after the value stay zero as far as the column (or a conversion, or a float) can read.
    const size_t cleared = std::min<size_t>(
        FValueBuffer.size(), std::max<size_t>({copied, result.GetFieldDefinitionByPos(column).DataSize,
                                               field.FResultDataSize, sizeof(double)}) +
                                 1);
    std::memset(FValueBuffer.data(), 0, cleared);
    std::memcpy(FValueBuffer.data(), argument->Value(), copied);
    if (argument->DataType != field.FResultDataType &&
        !ConvertDataValue(argument->DataType, static_cast<uint16_t>(copied), argument->DataDecimals,
                          field.FResultDataType, field.FResultDataSize, field.FResultDataDecimals,
                          FValueBuffer.data()))
      ExecuteError("Internal error: type mismatch in the aggregate column " + field.FExpressionLiteral);
    FValueBuffer.back() = 0;
    if (field.FCalculationType == rcStdDev) {
      // The sum column takes the value, the column its square, the count column 1.
      const double value = GetDouble(FValueBuffer.data());
      if (field.FSumNum != 0)
        result.PutField(field.FSumNum, row, FValueBuffer.data());
      PutDouble(FValueBuffer.data(), value * value);
    }
    result.PutField(column, row, FValueBuffer.data());
    if ((field.FCalculationType == rcAvg || field.FCalculationType == rcStdDev) && field.FCountNum != 0)
      putCount(field.FCountNum);
  }
}

bool TDataQuery::CopyAggregateArgument(size_t index, const TExpToken& argument, uint8_t* row) {
  const TResultField& field = *FResultFields[index];
  // A list grows a BLOB and a deviation also fills its sum column: both take the evaluated value.
  if (field.FCalculationType == rcList || field.FCalculationType == rcStdDev)
    return false;
  const TColumnCopy* copy = PlannedColumnCopy(index, &argument);
  if (copy == nullptr)
    return false;
  const TFieldDefinition* source = SourceColumnInStoredForm(argument, *copy->Table, field.FResultNum);
  // The evaluated value is converted to the result's type when the argument's type differs.
  if (source == nullptr || argument.DataType != source->DataType || field.FResultDataType != source->DataType)
    return false;
  TDataCursor& result = *FResultTable;
  const uint8_t* record = copy->Table->CurRecordBuffer();
  if (FieldIsNull(*source, record)) {
    result.PutField(field.FResultNum, row, nullptr);
    return true;
  }
  std::array<uint8_t, 4> one{};
  PutInt32(one.data(), 1);
  if (field.FCalculationType == rcCount) {
    result.PutField(field.FResultNum, row, one.data());
    return true;
  }
  result.PutField(field.FResultNum, row, FieldData(*source, record));
  if (field.FCalculationType == rcAvg && field.FCountNum != 0)
    result.PutField(field.FCountNum, row, one.data());
  return true;
}

void TDataQuery::AppendListValue(const TResultField& field, uint8_t* newRow, uint8_t* stored) {
  TDataCursor& result = *FResultTable;
  const uint16_t column = field.FResultNum;
  if (!result.ValidBlobHandle(column, newRow, false))
    return;
  int32_t addedSize = 0;
  result.GetBlobSize(column, newRow, addedSize, false);
  std::vector<uint8_t> added(static_cast<size_t>(std::max(addedSize, 0)));
  int32_t read = 0;
  if (!added.empty())
    result.GetBlob(column, newRow, 0, added.data(), addedSize, read, false);
  // The new row's buffer goes before the stored row is written: a record write stores one row's BLOBs.
  result.FreeBlob(column, newRow, false, true);
  if (read <= 0)
    return;
  // A list still being built holds its buffer open already: this opening only shares it.
  const bool alreadyOpen = result.ValidBlobHandle(column, stored, false);
  int32_t storedSize = 0;
  result.OpenBlob(column, stored, kBlobReadWriteMode, storedSize, {.SystemBlob = true});
  // A list that holds nothing yet takes the value without a separator in front.
  if (storedSize > 0 && !field.FListSeparator.empty()) {
    result.PutBlob(column, stored, storedSize, reinterpret_cast<const uint8_t*>(field.FListSeparator.data()),
                   static_cast<int32_t>(field.FListSeparator.size()), false);
    storedSize += static_cast<int32_t>(field.FListSeparator.size());
  }
  result.PutBlob(column, stored, storedSize, added.data(), read, false);
  if (alreadyOpen)
    result.FreeBlob(column, stored, false, true);
}

void TDataQuery::FoldAggregateValue(const TResultField& field, const TFieldDefinition& definition,
                                    const uint8_t* incoming, uint8_t* stored) {
  TDataCursor& result = *FResultTable;
  // The stored value is rewritten only when it changes; the values are not copied around.
  const uint8_t* written = incoming;
  const bool adds = field.FCalculationType != rcMin && field.FCalculationType != rcMax;
  TFieldValue total;
  const uint8_t* current = nullptr;
  if (adds || definition.DataType == dtBlob) {
    ReadValueInto(result, field.FResultNum, stored, total);
    current = total.Null ? nullptr : total.Bytes.data();
  } else {
    current = RowValue(definition, stored);
  }
  if (current != nullptr) {
    switch (field.FCalculationType) {
    case rcMin:
      if (CompareValues(field.FResultDataType, incoming, current, EvaluationLocale()) >= 0)
        written = nullptr;
      break;
    case rcMax:
      if (CompareValues(field.FResultDataType, incoming, current, EvaluationLocale()) <= 0)
        written = nullptr;
      break;
    default:
      if (!AddValues(field.FResultDataType, field.FResultDataDecimals, total.Bytes.data(), incoming))
        ExecuteError("Invalid aggregate over the column " + field.FExpressionLiteral);
      written = total.Bytes.data();
      break;
    }
  }
  if (written != nullptr)
    result.PutField(field.FResultNum, stored, written);
}

void TDataQuery::CountAggregateValue(const TResultField& field, uint8_t* stored) {
  if ((field.FCalculationType != rcAvg && field.FCalculationType != rcStdDev) || field.FCountNum == 0)
    return;
  // One more value counted for the average or the deviation.
  TDataCursor& result = *FResultTable;
  const TFieldValue count = ReadValue(result, field.FCountNum, stored);
  std::array<uint8_t, 4> next{};
  PutInt32(next.data(), (count.Null ? 0 : GetInt32(count.Bytes.data())) + 1);
  result.PutField(field.FCountNum, stored, next.data());
}

void TDataQuery::AccumulateGroupRow(uint8_t* newRow, uint8_t* stored) {
  TDataCursor& result = *FResultTable;
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    if (field.FCalculationType == rcNone)
      continue;
    if (field.FCalculationType == rcList) {
      AppendListValue(field, newRow, stored);
      continue;
    }
    const TFieldDefinition& definition = result.GetFieldDefinitionByPos(field.FResultNum);
    // Values are compared and added where they lie in the rows; a BLOB field's reference is read out.
    TFieldValue incomingValue;
    const uint8_t* incoming = nullptr;
    if (definition.DataType != dtBlob) {
      incoming = RowValue(definition, newRow);
    } else {
      ReadValueInto(result, field.FResultNum, newRow, incomingValue);
      incoming = incomingValue.Null ? nullptr : incomingValue.Bytes.data();
    }
    if (incoming == nullptr)
      continue;
    FoldAggregateValue(field, definition, incoming, stored);
    if (field.FCalculationType == rcStdDev && field.FSumNum != 0) {
      const TFieldValue value = ReadValue(result, field.FSumNum, newRow);
      TFieldValue sum = ReadValue(result, field.FSumNum, stored);
      if (!value.Null) {
        if (sum.Null)
          sum = value;
        else
          AddValues(dtFloat, 0, sum.Bytes.data(), value.Bytes.data());
        result.PutField(field.FSumNum, stored, sum.Bytes.data());
      }
    }
    CountAggregateValue(field, stored);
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
    if ((field.FCalculationType != rcAvg && field.FCalculationType != rcStdDev) || field.FCountNum == 0)
      continue;
    const TFieldValue countValue = ReadValue(result, field.FCountNum, row);
    const int64_t count = countValue.Null ? 0 : GetInt32(countValue.Bytes.data());
    if (field.FCalculationType == rcStdDev) {
      const TFieldValue sum = ReadValue(result, field.FSumNum, row);
      const TFieldValue squares = ReadValue(result, field.FResultNum, row);
      if (sum.Null || squares.Null)
        continue;
      const double s = GetDouble(sum.Bytes.data());
      const double q = GetDouble(squares.Bytes.data());
      double deviation = 0;
      if (count > 1) {
        // Rounding can take the variance of equal values a hair below zero.
        const double variance = (q - s * s / static_cast<double>(count)) / static_cast<double>(count - 1);
        deviation = variance > 0 ? std::sqrt(variance) : 0.0;
      }
      std::array<uint8_t, 8> value{};
      PutDouble(value.data(), deviation);
      result.PutField(field.FResultNum, row, value.data());
      continue;
    }
    TFieldValue sum = ReadValue(result, field.FResultNum, row);
    if (sum.Null)
      continue;
    uint8_t* value = sum.Bytes.data();
    switch (field.FResultDataType) {
    case dtSmallInt:
      PutInt16(value, static_cast<int16_t>(count == 0 ? 0 : GetInt16(value) / count));
      break;
    case dtWord:
      PutFixed16(value, static_cast<uint16_t>(count == 0 ? 0 : GetFixed16(value) / count));
      break;
    case dtInteger:
    case dtDate:
    case dtTime:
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

void TDataQuery::PutAggregateExpressionResultFields(uint8_t* row) {
  TDataCursor& result = *FResultTable;
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    if (!field.FIsAggregateExpression || !field.FExpressionTokens)
      continue;
    TExpToken& tree = *field.FExpressionTokens;
    EvaluateResultTokens(result, row, tree);
    const uint16_t column = field.FResultNum;
    if (tree.IsNull || tree.Value() == nullptr) {
      if (field.FResultDataType != dtBlob)
        result.PutField(column, row, nullptr);
      continue;
    }
    const int32_t available =
        std::clamp<int32_t>(tree.DataSize(), 0, static_cast<int32_t>(tree.ValueBufferSize()));
    if (field.FResultDataType == dtBlob) {
      const int32_t bytes = BlobValueLength(tree);
      if (bytes <= 0)
        continue;
      int32_t size = 0;
      result.OpenBlob(column, row, kBlobReadWriteMode, size, {.SystemBlob = true});
      result.TruncateBlob(column, row, 0, false);
      result.PutBlob(column, row, 0, tree.Value(), bytes, false);
      continue;
    }
    // Bytes after a text's end stay zero, so that equal rows hash alike.
    FValueBuffer.fill(0);
    std::memcpy(FValueBuffer.data(), tree.Value(),
                std::min<size_t>(static_cast<size_t>(available), FValueBuffer.size() - 1));
    result.PutField(column, row, FValueBuffer.data());
  }
}

void TDataQuery::AddRunningSums() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(result.RecordSize()), totals(result.RecordSize());
  // The rows are visited in the result's order as it stands before any total is written: when that
  // order includes a running sum, writing it moves the row within the order.
  std::vector<int32_t> order;
  result.SetIndexPos(0);
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0)
    order.push_back(result.PhysicalRecordNumber());
  result.SetIndexPos(kPhysicalOrderPos);
  result.InitRecord(totals.data());
  std::array<uint8_t, 4> bookmark{};
  for (const int32_t recordNumber : order) {
    // In physical order a bookmark is the record number.
    PutInt32(bookmark.data(), recordNumber);
    if (!result.SetToBookmark(bookmark.data(), false) || result.GetCurrentRecord(row.data(), false) != 0)
      ExecuteError("Internal error: a grouped result row vanished while its running sums were added");
    for (const auto& pointer : FResultFields) {
      const TResultField& field = *pointer;
      if (field.FCalculationType != rcRunSum)
        continue;
      const TFieldValue value = ReadValue(result, field.FResultNum, row.data());
      if (value.Null)
        continue;
      TFieldValue total = ReadValue(result, field.FResultNum, totals.data());
      if (total.Null) {
        result.PutField(field.FResultNum, totals.data(), value.Bytes.data());
        continue;
      }
      if (!AddValues(field.FResultDataType, field.FResultDataDecimals, total.Bytes.data(),
                     value.Bytes.data()))
        ExecuteError("Invalid aggregate over the column " + field.FExpressionLiteral);
      result.PutField(field.FResultNum, totals.data(), total.Bytes.data());
      result.PutField(field.FResultNum, row.data(), total.Bytes.data());
    }
    result.ModifyRecord(row.data(), {.UnlockIt = false, .RefreshFilter = false, .SkipKeyChecks = true});
  }
}

bool TDataQuery::CanGroupInMemory() const {
  // LIST columns and BLOB columns keep their values in BLOB buffers of the row, which belong to the
  // result cursor and go with the row's write: such groups are built in the result table.
  for (const auto& field : FResultFields)
    if (field->FCalculationType == rcList || field->FResultDataType == dtBlob)
      return false;
  return true;
}

void TDataQuery::WriteMemoryGroups(TResultRowSet& groups) {
  TDataCursor& result = *FResultTable;
  // In physical order an append needs no search of an index to stand on its row, and the rows'
  // index entries go in afterwards, leaf by leaf.
  const uint8_t indexPos = result.IndexPos();
  TResultKeyBatch keyBatch(result);
  keyBatch.Begin();
  for (size_t i = 0; i < groups.Count(); ++i)
    result.AppendRecord(groups.Row(i), {.SkipKeyChecks = true, .SkipAutoInc = true});
  keyBatch.End();
  groups.Clear();
  result.SetIndexPos(indexPos);
}

void TDataQuery::FinishGroups(TResultRowSet* groups) {
  TDataCursor& result = *FResultTable;
  if (groups != nullptr) {
    // Each group is finished before its one write; a group that fails HAVING is never written. Nothing
    // reads the result's indexes meanwhile, so the groups' entries go in afterwards, leaf by leaf.
    TResultKeyBatch keyBatch(result);
    keyBatch.Begin();
    for (size_t i = 0; i < groups->Count(); ++i) {
      uint8_t* row = groups->Row(i);
      FinishAggregateRow(row);
      if (FHasAggregateCalcs)
        PutAggregateExpressionResultFields(row);
      if (FHavingExpressionTokens && !EvaluateHaving(row))
        continue;
      result.AppendRecord(row, {.SkipKeyChecks = true, .SkipAutoInc = true});
    }
    keyBatch.End();
    groups->Clear();
    return;
  }
  result.SetIndexName("GroupBy");
  result.SetToBegin();
  std::vector<uint8_t> row(result.RecordSize());
  uint16_t status = result.GetNextRecord(row.data());
  while (status == 0) {
    FinishAggregateRow(row.data());
    if (FHasAggregateCalcs)
      PutAggregateExpressionResultFields(row.data());
    if (FHavingExpressionTokens && !EvaluateHaving(row.data())) {
      // A delete leaves the cursor on the row after the deleted one.
      result.CancelAllBlobs(row.data());
      result.DeleteRecord(row.data(), false);
      status = result.GetCurrentRecord(row.data(), false);
      continue;
    }
    result.ModifyRecord(row.data(), {.UnlockIt = false, .RefreshFilter = false, .SkipKeyChecks = true});
    result.ReleaseBlobHandles(row.data(), false);
    status = result.GetNextRecord(row.data());
  }
}

bool TDataQuery::PlanDirectFolds(std::vector<TDirectFold>& folds) {
  folds.clear();
  TDataCursor& result = *FResultTable;
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    const TResultField& field = *FResultFields[i];
    if (field.FCalculationType == rcNone) {
      // Only a column computed at the end (or none at all) may stand beside the folds.
      if (field.FExpressionTokens && !field.FIsAggregateExpression)
        return false;
      continue;
    }
    const TExpToken* argument =
        field.FExpressionTokens ? field.FExpressionTokens->GetArgumentExpToken(0) : nullptr;
    const TFieldDefinition& target = result.GetFieldDefinitionByPos(field.FResultNum);
    TDirectFold fold{&field, &target, nullptr, nullptr};
    // A count adds its 1s as integers.
    const bool counts = field.FCalculationType == rcCount;
    if (counts && (target.DataType != dtInteger || field.FResultDataType != dtInteger))
      return false;
    if (field.FCountAll || argument == nullptr) {
      if (!counts)
        return false;
      folds.push_back(fold);
      continue;
    }
    const TColumnCopy* copy = PlannedColumnCopy(i, argument);
    if (copy == nullptr)
      return false;
    fold.Table = copy->Table;
    if (counts) {
      TDataCursor* cursor = copy->Table->DataCursor();
      if (cursor == nullptr || argument->FieldNumber == 0 ||
          argument->FieldNumber > cursor->PhysicalFieldCount())
        return false;
      fold.Source = &cursor->GetPhysicalFieldDefinition(argument->FieldNumber);
      folds.push_back(fold);
      continue;
    }
    // A text would be trimmed and cased by the column's write before it is compared: it takes the
    // full path, as do lists, deviations and running sums.
    const TResultCalculation kind = field.FCalculationType;
    if (kind != rcMin && kind != rcMax && kind != rcSum && kind != rcAvg)
      return false;
    fold.Source = SourceColumnInStoredForm(*argument, *copy->Table, field.FResultNum);
    if (fold.Source == nullptr || fold.Source->DataType == dtString ||
        argument->DataType != fold.Source->DataType || field.FResultDataType != fold.Source->DataType)
      return false;
    folds.push_back(fold);
  }
  return true;
}

void TDataQuery::FoldSourceRow(const std::vector<TDirectFold>& folds, uint8_t* stored) {
  std::array<uint8_t, 4> one{};
  PutInt32(one.data(), 1);
  for (const TDirectFold& fold : folds) {
    const TResultField& field = *fold.Field;
    const uint8_t* incoming = one.data();
    if (fold.Source != nullptr) {
      const uint8_t* record = fold.Table->CurRecordBuffer();
      // A null value leaves the accumulator (and an average's count) alone.
      if (FieldIsNull(*fold.Source, record))
        continue;
      if (field.FCalculationType != rcCount)
        incoming = FieldData(*fold.Source, record);
    }
    FoldAggregateValue(field, *fold.Target, incoming, stored);
    CountAggregateValue(field, stored);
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
  // LIST values live in BLOB buffers of the rows being built: none outlives a failure.
  struct TBlobCleanup {
    TDataCursor& Result;
    std::vector<uint8_t>& First;
    std::vector<uint8_t>& Second;
    bool Armed = true;
    ~TBlobCleanup() {
      if (!Armed)
        return;
      BestEffortCleanup([&] {
        Result.CancelAllBlobs(First.data());
        Result.CancelAllBlobs(Second.data());
      });
    }
  } cleanup{result, newRow, stored};
  // Groups are found by the equality key of the "GroupBy" index (the locale decides as it does for
  // the index) in memory while they keep within the budget; past it, or with BLOB buffers in the
  // rows, they are found and rewritten in the result table through that index.
  std::optional<TResultRowSet> groups;
  std::vector<uint8_t> key;
  std::string groupKey;
  // A single row's later candidates fold straight from the source records when the plan allows.
  std::vector<TDirectFold> folds;
  bool direct = false;
  if (single) {
    result.InitRecord(stored.data());
    direct = PlanDirectFolds(folds);
  } else {
    result.SetIndexName("GroupBy");
    if (CanGroupInMemory() && result.Keys() != nullptr) {
      groups.emplace(result.RecordSize(), true, FResultRowSetBudget);
      key.resize(kMaxIndexKeySize);
    }
  }
  const auto foldIntoTable = [&](std::vector<uint8_t>& row) {
    if (result.ExactFind(row.data(), stored.data())) {
      AccumulateGroupRow(row.data(), stored.data());
      // The group keeps its first row's BLOB columns: the candidate's own buffers go before the
      // write, which would otherwise store every dirty buffer of the cursor into the group's row.
      result.CancelAllBlobs(row.data());
      result.ModifyRecord(stored.data(), {.UnlockIt = false, .RefreshFilter = false, .SkipKeyChecks = true});
      result.ReleaseBlobHandles(stored.data(), false);
    } else {
      result.AppendRecord(row.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
      result.ReleaseBlobHandles(row.data(), false);
    }
  };
  // Groups in memory: a row waits for the next source row before its group is looked up. Its slot,
  // asked for when the row came, is in the processor's cache by then, even where the groups take more
  // memory than that cache holds. Rows still fold in source order. With the look-up read-ahead
  // switched off (speed_switches.h) a row's group is looked up as it comes.
  const bool lookUpAhead = SpeedMechanismOn(TSpeedMechanism::LookupReadAhead);
  std::vector<uint8_t> waitingRow(groups ? result.RecordSize() : 0);
  std::string waitingKey;
  uint32_t waitingHash = 0;
  bool waiting = false;
  const auto settleWaitingRow = [&] {
    if (!waiting)
      return;
    waiting = false;
    if (!groups) {
      foldIntoTable(waitingRow);
      return;
    }
    TResultRowSet::TProbe probe;
    if (const int64_t found = groups->Find(waitingKey, waitingHash, probe); found >= 0) {
      AccumulateGroupRow(waitingRow.data(), groups->Row(static_cast<size_t>(found)));
    } else if (groups->Add(waitingKey, waitingRow.data(), &probe) < 0) {
      // Over the budget: the groups so far go to the result table, which takes over.
      WriteMemoryGroups(*groups);
      groups.reset();
      foldIntoTable(waitingRow);
    }
  };
  aborted = !WalkScannedRows(progress, count, [&] {
    if (single && count > 0 && direct) {
      FoldSourceRow(folds, stored.data());
      ++count;
      return;
    }
    result.InitRecord(newRow.data());
    FillResultRow(newRow.data());
    FillAggregateColumns(newRow.data());
    if (single) {
      if (count == 0)
        std::swap(stored, newRow);
      else
        AccumulateGroupRow(newRow.data(), stored.data());
    } else if (groups) {
      result.Keys()->GetKeyValues(newRow.data(), key.data());
      groupKey.clear();
      result.Keys()->AppendEqualityKey(key.data(), groupKey);
      const uint32_t hash = groups->HashOf(groupKey);
      if (lookUpAhead)
        groups->Prefetch(hash);
      settleWaitingRow();
      if (groups) {
        waitingRow.swap(newRow);
        waitingKey.swap(groupKey);
        waitingHash = hash;
        waiting = true;
        if (!lookUpAhead)
          settleWaitingRow();
      } else {
        foldIntoTable(newRow);
      }
    } else {
      foldIntoTable(newRow);
    }
    ++count;
  });
  settleWaitingRow();
  if (aborted) {
    // The groups begun so far stay in the result table, unfinished.
    if (groups)
      WriteMemoryGroups(*groups);
    return false;
  }
  if (single) {
    FinishAggregateRow(stored.data());
    if (FHasAggregateCalcs)
      PutAggregateExpressionResultFields(stored.data());
    if (!FHavingExpressionTokens || EvaluateHaving(stored.data()))
      result.AppendRecord(stored.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
    result.ReleaseBlobHandles(stored.data(), false);
    cleanup.Armed = false;
    return true;
  }
  cleanup.Armed = false;
  if (groups && !FHasRunSums) {
    FinishGroups(&*groups);
    return true;
  }
  // Running sums follow the result's order, which only the result table gives.
  if (groups)
    WriteMemoryGroups(*groups);
  if (FHasRunSums)
    AddRunningSums();
  FinishGroups(nullptr);
  return true;
}

} // namespace qorvan
