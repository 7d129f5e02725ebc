/*
 * Runs expressions through EvaluateExpTokens and compares the result token, mostly as the text
 * Describe makes of it. Expression texts go through Prepare, which verifies them into a tree, and
 * then Run, whose field callback supplies column values from a record and logs each read. Other
 * cases build their tokens by hand to reach subselects, record sources and filter comparisons
 * directly. Values live in the tokens themselves, so several tests evaluate one tree repeatedly to
 * check what is renewed and what stays.
 */
#include "engine/expr/evaluator.h"

#include "engine/runtime/engine_error.h"
#include "tests/engine/expr/evaluator_fixture.h"

#include <gtest/gtest.h>

namespace qorvan::test::ev {
namespace evaluator_test {

TEST(Evaluator, OperatorsOverColumnsUnderTheNullRules) {
  // Arithmetic with a NULL operand gives NULL, as does division by zero, but comparisons still
  // answer true or false: two NULLs are equal and a NULL sorts below a value. Joining with ||
  // takes a NULL text as empty. Reversed BETWEEN bounds are not swapped, so 7 is not between 5 and
  // 1. In 'C!%%' the first % is a literal, which the name lacks.
  ExpectCases({
      {"Qtd / 2", "float 3.5"},
      {"Qtd MOD 2", "int 1"},
      {"-Qtd MOD 2", "int -1"},
      {"Qtd / 0", "NULL"},
      {"Qtd + Peso", "NULL"},
      {"Pequeno * Palavra", "int -30"},
      {"Grande + 1", "large 5000000001"},
      {"Data + 1 > Data", "bool 1"},
      {"Peso = Peso", "bool 1"},
      {"Peso <> Preco", "bool 1"},
      {"Peso > Peso", "bool 0"},
      {"Peso >= Peso", "bool 1"},
      {"Codigo = 'x'", "bool 0"},
      {"Nome > Codigo", "bool 1"},
      {"NOT (Qtd = 8)", "bool 1"},
      {"Nome + '!'", "text 'Caneta azul!'"},
      {"Nome || Codigo", "text 'Caneta azul'"},
      {"Valor + 1", "bcd 2.2300/2"},
      {"Nome LIKE 'Can%'", "bool 1"},
      {"Codigo LIKE 'a%'", "bool 0"},
      {"Codigo NOT LIKE 'a%'", "bool 1"},
      {"Nome LIKE 'C!%%' ESCAPE '!'", "bool 0"},
      {"Qtd IN (1, 7)", "bool 1"},
      {"Qtd NOT IN (1, 2)", "bool 1"},
      {"Qtd BETWEEN 5 AND 1", "bool 0"},
      {"Qtd BETWEEN 1 AND 7", "bool 1"},
      {"Qtd NOT BETWEEN 1 AND 7", "bool 0"},
      {"Ativo AND Qtd > 5", "bool 1"},
      {"Ativo OR Peso > 1", "bool 1"},
  });
}

TEST(Evaluator, NullConstantsInFilters) {
  // NULL matches NULL inside lists and ranges as well: Peso is found in (1, NULL), which makes NOT
  // IN false, and it equals both bounds of BETWEEN NULL AND NULL.
  ExpectCases({{"Peso IS NULL", "bool 1"},
               {"Preco IS NOT NULL", "bool 1"},
               {"Peso NOT IN (1, NULL)", "bool 0"},
               {"Peso BETWEEN NULL AND NULL", "bool 1"}},
              TParseContext::Filter);
}

TEST(Evaluator, ShortCircuitsSkipTheColumnsThatCannotDecide) {
  struct Case {
    std::string Text;
    std::vector<std::string> Reads;
  };
  // The expected lists fix the order of reads as well as their number. With Qtd at 7, IN stops at
  // the constant 7 before reading Pequeno, and CASE reads only the result of the branch it takes.
  // BETWEEN needs both bounds because 7 passes the lower one, -3. REPLACE reads its arguments from
  // last to first.
  const Case cases[] = {
      {"Qtd > 100 AND Nome = 'x'", {"Qtd"}},
      {"Qtd = 7 OR Nome = 'x'", {"Qtd"}},
      {"Qtd = 8 OR Nome = 'x'", {"Qtd", "Nome"}},
      {"Qtd IN (7, Pequeno, Palavra)", {"Qtd"}},
      {"Qtd IN (1, Pequeno, Palavra)", {"Qtd", "Pequeno", "Palavra"}},
      {"Qtd BETWEEN Pequeno AND Palavra", {"Qtd", "Pequeno", "Palavra"}},
      {"IF(Ativo, Nome, Codigo)", {"Ativo", "Nome"}},
      {"IFNULL(Peso, Pequeno, Palavra)", {"Peso", "Pequeno"}},
      {"COALESCE(Peso, Preco, Qtd)", {"Peso", "Preco"}},
      {"CASE WHEN Qtd = 1 THEN Pequeno WHEN Ativo THEN Palavra ELSE Grande END", {"Qtd", "Ativo", "Palavra"}},
      {"REPLACE(Nome WITH Codigo IN Obs)", {"Obs", "Codigo", "Nome"}},
  };
  for (const Case& c : cases) {
    TEvaluation evaluation = Prepare(c.Text);
    // Run dereferences Tree, so a text that failed to verify has to end the test here.
    ASSERT_EQ(evaluation.Error, "") << c.Text;
    evaluation.Run(SampleRecord());
    EXPECT_EQ(evaluation.Reads, c.Reads) << c.Text;
  }
}

TEST(Evaluator, TextsFollowTheCallersLocale) {
  struct Case {
    std::string Text;
    uint32_t LocaleID;
    std::string Expected;
  };
  const Case cases[] = {
      {"UPPER('a\xE7\xE3o')", 0, "text 'A\xE7\xE3O'"}, // locale 0 maps only A-Z
      {"UPPER('a\xE7\xE3o')", 1046, "text 'A\xC7\xC3O'"},
      {"'\xE9' = 'e'", 0, "bool 0"},
      {"'\xE9' = 'e'", 1046, "bool 1"}, // marks are ignored under a locale
      {"'\xE9' LIKE 'e'", 1046, "bool 1"},
  };
  for (const Case& c : cases) {
    TEvaluation evaluation = Prepare(c.Text);
    ASSERT_EQ(evaluation.Error, "") << c.Text;
    evaluation.Run(SampleRecord(), c.LocaleID);
    EXPECT_EQ(Describe(*evaluation.Tree), c.Expected) << c.Text << " locale " << c.LocaleID;
  }
}

// One LIKE token evaluated over many records keeps its prepared pattern only while the pattern, the
// escape and the locale stay the same.
TEST(Evaluator, LikeFollowsEachRecordsPatternAndTheLocaleOfEachRun) {
  struct Step {
    std::string Name, Pattern; // an empty pattern stands for NULL
    uint32_t LocaleID;
    std::string Like, NotLike;
  };
  // The order of the steps matters, as each one meets whatever the step before left in the token.
  // The first three change only the pattern. The later "cafe" steps go from locale 0 to 1046 and
  // back with name and pattern unchanged, so a pattern kept across locales would give a wrong
  // answer.
  const Step steps[] = {
      {"Caneta azul", "Can%", 0, "bool 1", "bool 0"},
      {"Caneta azul", "%azul", 0, "bool 1", "bool 0"},
      {"Caneta azul", "can%", 0, "bool 0", "bool 1"}, // case counts
      {"Caneta azul", "", 0, "bool 0", "bool 1"},     // a NULL pattern
      {"caf\xe9", "cafe", 0, "bool 0", "bool 1"},
      {"caf\xe9", "cafe", 1046, "bool 1", "bool 0"}, // marks are ignored under a locale
      {"caf\xe9", "cafe", 0, "bool 0", "bool 1"},
      {"caf\xe9", "caf_", 0, "bool 1", "bool 0"},
  };
  // Each tree is prepared once and reused for all steps; preparing it inside the loop would leave
  // no earlier pattern to test against.
  TEvaluation like = Prepare("Nome LIKE Codigo");
  TEvaluation notLike = Prepare("Nome NOT LIKE Codigo");
  ASSERT_EQ(like.Error, "");
  ASSERT_EQ(notLike.Error, "");
  for (const Step& step : steps) {
    TRecord record = SampleRecord();
    record["Nome"] = Txt(step.Name);
    record["Codigo"] = step.Pattern.empty() ? Null(dtString) : Txt(step.Pattern);
    like.Run(record, step.LocaleID);
    notLike.Run(record, step.LocaleID);
    EXPECT_EQ(Describe(*like.Tree), step.Like) << step.Name << " LIKE " << step.Pattern;
    EXPECT_EQ(Describe(*notLike.Tree), step.NotLike) << step.Name << " NOT LIKE " << step.Pattern;
  }
}

TEST(Evaluator, SkippedTokensKeepTheirEarlierValues) {
  TEvaluation evaluation = Prepare("Qtd > 5 AND Nome = 'x'");
  ASSERT_EQ(evaluation.Error, "");
  evaluation.Run(SampleRecord());
  // Points into the tree that evaluation.Tree owns. It stays usable across both runs because Run
  // evaluates the same tokens in place.
  TExpToken* nameTest = evaluation.Tree->RightExpToken();
  EXPECT_EQ(Describe(*nameTest->LeftExpToken()), "text 'Caneta azul'");
  TRecord second = SampleRecord();
  // 1 > 5 is false and settles the AND, so Nome is not read in the second run and its token still
  // holds the first record's text, not "x". After a run, an operand token may therefore belong to
  // an earlier record.
  second["Qtd"] = Int(1);
  second["Nome"] = Txt("x");
  evaluation.Run(second);
  EXPECT_EQ(Describe(*evaluation.Tree), "bool 0");
  EXPECT_EQ(Describe(*evaluation.Tree->LeftExpToken()->LeftExpToken()), "int 1");
  EXPECT_EQ(Describe(*nameTest->LeftExpToken()), "text 'Caneta azul'"); // from the first record
}

TEST(Evaluator, AColumnWithoutAFieldCallbackIsAnInternalError) {
  TEvaluation evaluation = Prepare("Qtd + 1");
  ASSERT_EQ(evaluation.Error, "");
  try {
    // A tree that reads a column needs a field callback; with none, evaluation throws, and the
    // message names the column.
    EvaluateExpTokens(*evaluation.Tree, nullptr, nullptr, nullptr, 0);
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11949);
    EXPECT_NE(e.ErrorMessage().find("Internal error: Column \"Qtd\" specified illegally"), std::string::npos)
        << e.ErrorMessage();
    EXPECT_EQ(e.ErrorLine(), 0);
  }
  // A tree of constants reads no column, so it evaluates without a callback.
  TEvaluation constant = Prepare("1 + 2");
  EvaluateExpTokens(*constant.Tree, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Describe(*constant.Tree), "int 3");
}

TEST(Evaluator, SubSelectExistsKeepsItsValue) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etFUNC;
  token->TokenOperator = eoSUBEXISTS;
  token->DataType = dtBoolean;
  // The answer is stored before evaluation, and evaluating the token must leave it in place. The
  // check reads the raw value because Describe would print only "NULL" for a token whose IsNull is
  // set.
  PutFixed16(token->Value(), 1);
  token->IsNull = true;
  EvaluateExpTokens(*token, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(GetFixed16(token->Value()), 1);
}

// Stands in for a subselect: the test sets the row count it reports, and it counts how often its
// filter is built.
class TFakeSubSelect : public TExpSubSelect {
public:
  int64_t Rows = 0;
  int Builds = 0;
  void BuildSubSelectFilter(TExpToken&) override { ++Builds; }
  int64_t SubSelectRecordCount() override { return Rows; }
};

TEST(Evaluator, InSubSelectAsksTheFilteredResultForRows) {
  TFakeSubSelect select;
  // Two operators with two row counts make four evaluations, and each must build the filter
  // exactly once, hence the final count of 4.
  for (TExpOperator op : {eoSUBIN, eoNOTSUBIN}) {
    for (int64_t rows : {0, 3}) {
      auto token = std::make_unique<TExpToken>();
      token->TokenType = etEXTBINARY;
      token->TokenOperator = op;
      token->DataType = dtBoolean;
      token->AddArgumentExpToken(Const(Int(1)));
      auto query = std::make_unique<TExpToken>();
      query->TokenType = etFIELD;
      // The evaluator reaches the subselect through the SourceObject of the second argument.
      // Although that token is an etFIELD, it is not fetched like a column, so the null field
      // callback does no harm.
      query->SourceObject = &select;
      token->AddArgumentExpToken(std::move(query));
      select.Rows = rows;
      EvaluateExpTokens(*token, nullptr, nullptr, nullptr, 0);
      // The equality binds tighter than the conditional: 3 rows with eoSUBIN and 0 rows with
      // eoNOTSUBIN give 1, the other two pairs 0.
      EXPECT_EQ(GetFixed16(token->Value()), (rows > 0) == (op == eoSUBIN) ? 1 : 0);
    }
  }
  EXPECT_EQ(select.Builds, 4);
}

} // namespace evaluator_test
} // namespace qorvan::test::ev

namespace qorvan::test::ev {
namespace evaluator_test {

// Makes a bare function token without going through the parser or verifier; the caller must add
// the arguments and any data source.
std::unique_ptr<TExpToken> Function(TExpOperator op, uint8_t type) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etFUNC;
  token->TokenOperator = op;
  token->DataType = type;
  return token;
}

TEST(Evaluator, FullTextAndAutoIncrementAskTheColumnsSource) {
  TFakeRecordSource source;
  // Gives every field the same text, so the value searched can only have come through the
  // callback.
  pEvaluateFieldCallback callback = [](TExpObject*, const uint8_t*, TExpToken& field) {
    StoreValue(field, Txt("caneta azul"));
  };
  struct Case {
    TExpOperator Op;
    uint8_t Type;
    bool WithSource;
    std::string Expected;
  };
  const Case cases[] = {
      {eoTEXTSEARCH, dtBoolean, true, "bool 1"},
      {eoTEXTSEARCH, dtBoolean, false, "bool 0"},
      {eoTEXTOCCURS, dtInteger, true, "int 3"},
      {eoTEXTOCCURS, dtInteger, false, "int 0"},
  };
  for (const Case& c : cases) {
    auto search = Function(c.Op, c.Type);
    search->AddArgumentExpToken(Const(Txt("azul")));
    auto column = std::make_unique<TExpToken>();
    column->TokenType = etFIELD;
    column->FieldName = "Obs";
    column->DataSource = c.WithSource ? &source : nullptr;
    search->AddArgumentExpToken(std::move(column));
    // Leaves a stale nonzero value in the result, so the cases without a source pass only if the
    // evaluator really writes 0.
    PutInt32(search->Value(), 9);
    EvaluateExpTokens(*search, nullptr, nullptr, callback, 0);
    EXPECT_EQ(Describe(*search), c.Expected) << int(c.Op) << " " << c.WithSource;
  }
  // Only TextSearch records what it was given, so these values come from the first case: the words
  // from the constant argument and the value from the column.
  EXPECT_EQ(source.SeenWords, "azul");
  EXPECT_EQ(source.SeenValue, "caneta azul");

  auto last = Function(eoLASTAUTOINC, dtInteger);
  last->AddArgumentExpToken(Const(Txt("Produtos")));
  // Here the source hangs on the function token itself, not on a column argument as in the
  // searches above.
  last->DataSource = &source;
  EvaluateExpTokens(*last, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Describe(*last), "int 41");
  // The fake's LastAutoIncID would still return 41, so the 0 shows that IsQuerySourceTable is
  // respected and that the earlier result is overwritten.
  source.QuerySource = false; // a plain cursor answers 0
  EvaluateExpTokens(*last, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Describe(*last), "int 0");
}

TEST(Evaluator, FilterComparisonTokensComparePrefixesOfTexts) {
  struct Case {
    TV Left;
    int32_t Partial;
    bool IgnoreCase;
    std::string Expected;
  };
  // With a partial length of 3, "CAN" equals "can" only when case is ignored. A length of 0 does
  // not mean an empty prefix, which would match anything: "caderno" and "canivete" still differ.
  const Case cases[] = {
      {Txt("CANETA"), 3, true, "bool 1"},
      {Txt("CANETA"), 3, false, "bool 0"},
      {Txt("caderno"), 0, false, "bool 0"},
  };
  for (const Case& c : cases) {
    auto compare = std::make_unique<TExpToken>();
    compare->TokenType = etCOMPARE;
    compare->TokenOperator = eoEQ;
    compare->DataType = dtBoolean;
    compare->PartialLength = c.Partial;
    compare->CaseInsensitive = c.IgnoreCase;
    compare->SetLeftExpToken(Const(c.Left));
    compare->SetRightExpToken(Const(Txt("canivete")));
    EvaluateExpTokens(*compare, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Describe(*compare), c.Expected) << c.Left.S << " " << c.Partial;
  }
}

} // namespace evaluator_test
} // namespace qorvan::test::ev
