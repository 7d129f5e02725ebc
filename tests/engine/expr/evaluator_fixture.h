#pragma once

// Evaluates verified expression texts against one record of the product table of verifier_fixture.h.
// The record's values are TV values by column name; a column missing from the record reads as NULL.

#include "engine/expr/evaluator.h"
#include "engine/runtime/date_time.h"
#include "tests/engine/expr/exp_test_values.h"
#include "tests/engine/expr/verifier_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan::test::ev {

using TRecord = std::map<std::string, TV>;

// A record with a value in most columns; Peso and Codigo are NULL.
inline TRecord SampleRecord() {
  TRecord record;
  record["Nome"] = Txt("Caneta azul");
  record["Codigo"] = Null(dtString);
  record["Qtd"] = Int(7);
  record["Pequeno"] = Small(-3);
  record["Palavra"] = Word(10);
  record["Grande"] = Large(5000000000);
  record["Preco"] = Flt(2.5);
  record["Peso"] = Null(dtFloat);
  record["Valor"] = Bcd(12300, 2);
  record["Ativo"] = Bool(true);
  record["Data"] = Date(DateToDayNumber(2024, 3, 10)); // a Sunday
  record["Hora"] = Time(((13 * 60 + 45) * 60 + 30) * 1000 + 250);
  record["Momento"] = Stamp(DateToDayNumber(2024, 12, 31) * 86400000.0 + 3600000.0 * 23);
  record["Obs"] = Memo("nota");
  return record;
}

// Evaluates text (an SQL expression) over the record; the column names read, in order, go to `reads`.
struct TEvaluation {
  std::unique_ptr<TExpToken> Tree;
  std::vector<std::string> Reads;
  std::string Error;

  void Run(const TRecord& record, uint32_t localeID = 0) {
    Reads.clear();
    pEvaluateFieldCallback callback = [&](TExpObject*, const uint8_t*, TExpToken& field) {
      Reads.push_back(field.FieldName);
      auto found = record.find(field.FieldName);
      TV value = found == record.end() ? Null(field.DataType) : found->second;
      const uint8_t subType = field.SubType; // the column's, as a cursor leaves it
      const uint8_t decimals = field.DataDecimals;
      StoreValue(field, value);
      field.SubType = subType;
      field.DataDecimals = decimals;
    };
    EvaluateExpTokens(*Tree, nullptr, nullptr, callback, localeID);
  }
};

inline TEvaluation Prepare(const std::string& text, TParseContext context = TParseContext::Sql) {
  TEvaluation evaluation;
  TVerifyOutcome verified = VerifyText(text, context);
  evaluation.Error = verified.Error;
  evaluation.Tree = std::move(verified.Tree);
  return evaluation;
}

// "NULL" or the root's type and value (see Describe); "error: ..." when the text does not verify.
inline std::string EvaluateText(const std::string& text, const TRecord& record = SampleRecord(),
                                TParseContext context = TParseContext::Sql) {
  TEvaluation evaluation = Prepare(text, context);
  if (!evaluation.Error.empty())
    return "error: " + evaluation.Error;
  evaluation.Run(record);
  return Describe(*evaluation.Tree);
}

struct TTextCase {
  std::string Text;
  std::string Expected;
};

inline void ExpectCases(const std::vector<TTextCase>& cases, const TRecord& record,
                        TParseContext context = TParseContext::Sql) {
  for (const TTextCase& c : cases)
    EXPECT_EQ(EvaluateText(c.Text, record, context), c.Expected) << c.Text;
}

inline void ExpectCases(const std::vector<TTextCase>& cases, TParseContext context = TParseContext::Sql) {
  ExpectCases(cases, SampleRecord(), context);
}

// A record source that answers from fixed values and remembers what it was asked.
class TFakeRecordSource : public TExpRecordSource {
public:
  bool QuerySource = true;
  std::string TableName = "Produtos";
  std::string SeenWords, SeenValue;
  bool IsQuerySourceTable() const override { return QuerySource; }
  bool TextSearch(uint16_t, const std::string&, std::string_view words, std::string_view value) override {
    SeenWords = words;
    SeenValue = value;
    return value.find(words) != std::string_view::npos;
  }
  int32_t TextOccurs(uint16_t, const std::string&, std::string_view, std::string_view) override { return 3; }
  int32_t LastAutoIncID() override { return 41; }
  std::string SourceTableName() const override { return TableName; }
};

} // namespace qorvan::test::ev
