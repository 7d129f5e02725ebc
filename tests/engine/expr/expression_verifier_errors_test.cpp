// The verifier's errors from expression text: the exact message, line, column and code of each type
// table's failures in filter and SQL contexts.

#include "tests/engine/expr/verifier_fixture.h"

#include <gtest/gtest.h>

namespace qorvan::test {
namespace expression_verifier_errors_test {

// The context decides two things the loop below checks: the closing words of the message and the
// error code, 10051 for a filter and 11949 for SQL.
constexpr auto F = TParseContext::Filter;
constexpr auto S = TParseContext::Sql;

// Lists of the expected-type message as the checks name them.
const std::string kAnyValue =
    "NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, "
    "Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or "
    "BLOB expression";
// Boolean is not in this list, so "Peso = TRUE" fails on a Float column, while "Qtd = Ativo" on an
// Integer column verifies in expression_verifier_types_test.cpp.
const std::string kNumeric =
    "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression";
// A fraction is refused, not rounded: "ROUND(Peso, 1.5)" reports the 1.5 at column 13.
const std::string kInteger = "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression";
// A text constant meets this list when it does not read as a date. February 2024 has 29 days, so
// '2024-02-30' is refused, while '2024-02-29' converts to a Date.
const std::string kDateTime = "NULL, Date, Time, or Timestamp expression";
const std::string kText = "NULL, FixedChar, GUID, or String expression";
// Two entries are joined by a comma alone, where three or more put "or" before the last, as in
// kText. The cases compare whole messages, so both spellings matter.
const std::string kMemo = "NULL, Memo expression";
// What a text compares with when the other side is no text.
const std::string kTextOrBlob = "NULL, FixedChar, GUID, String, Memo, or BLOB expression";

// One failing text and its error. The loop adds the context phrase to Message, so the same list
// strings serve filter and SQL cases.
struct ErrorCase {
  const char* Text;
  TParseContext Context;
  std::string Message; // without " in <context>"
  int Line;
  int Column;
};

// Which operand is blamed depends on the failure. One that the operator cannot take at all is
// blamed itself, so "Nome * 2" and "Ativo > 1" report column 1. Otherwise the right operand is
// held to the type of the left, so "Hora = Data" blames Data at column 8 and expects only NULL or
// Time.
TEST(ExpressionVerifierErrors, MessagesAndPositions) {
  // Some errors concern more than one token and still need one position. When every result is NULL
  // the first is blamed, column 11 in "IF(Ativo, NULL, NULL)". A CAST length out of range is
  // blamed on the CAST at column 1, but a length of the wrong type on the length itself, column 22
  // in "CAST(Nome AS VARCHAR('a'))". A scale out of range is blamed on the scale.
  const ErrorCase cases[] = {
      // columns
      {"Preco > 0 AND Naoexiste = 1", F, "Expected column name but instead found Naoexiste", 1, 15},
      // comparisons
      {"Largo = 'a'", F, "Expected " + kAnyValue + " but instead found Largo", 1, 1},
      {"Dados = 'a'", F, "Expected NULL expression but instead found 'a'", 1, 9},
      {"Foto <> Foto", F, "Expected NULL expression but instead found Foto", 1, 9},
      {"Peso = TRUE", F, "Expected " + kNumeric + " but instead found TRUE", 1, 8},
      {"Nome = 1", F, "Expected " + kTextOrBlob + " but instead found 1", 1, 8},
      {"Nome = Chave AND\r\n  Codigo = Obs AND Nome = Qtd", F,
       "Expected " + kTextOrBlob + " but instead found Qtd", 2, 27},
      {"Ativo > 1", F,
       "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, LargeInt, "
       "Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found Ativo",
       1, 1},
      {"Hora = Data", F, "Expected NULL, Time expression but instead found Data", 1, 8},
      {"Data = '2024-02-30'", F, "Expected " + kDateTime + " but instead found '2024-02-30'", 1, 8},
      {"Bin = 'a'", F, "Expected NULL, Bytes, or VarBytes expression but instead found 'a'", 1, 7},
      // logic and arithmetic
      {"NOT Nome", F, "Expected NULL, Boolean expression but instead found Nome", 1, 5},
      {"Ativo AND Nome", F, "Expected NULL, Boolean expression but instead found Nome", 1, 11},
      {"-Nome", S, "Expected " + kNumeric + " but instead found Nome", 1, 2},
      {"Qtd + Nome", S,
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
       "Timestamp "
       "expression but instead found Nome",
       1, 7},
      {"Data + Peso", S, "Expected " + kInteger + " but instead found Peso", 1, 8},
      {"Data - Hora", S,
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression but instead found Hora",
       1, 8},
      {"Ativo + 1", S,
       "Expected NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, "
       "BCD, "
       "Date, Time, Timestamp, Memo, or BLOB expression but instead found Ativo",
       1, 1},
      {"Nome * 2", S, "Expected " + kNumeric + " but instead found Nome", 1, 1},
      {"Qtd MOD Peso", S, "Expected " + kInteger + " but instead found Peso", 1, 9},
      // predicates
      {"Nome LIKE 1", F, "Expected " + kMemo + " but instead found 1", 1, 11},
      {"Nome LIKE 'a' ESCAPE 5", F, "Expected " + kMemo + " but instead found 5", 1, 22},
      {"Chave LIKE Largo", F, "Expected " + kText + " but instead found Largo", 1, 12},
      {"Qtd IN (1, 'a')", F,
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, "
       "or BCD expression but instead found 'a'",
       1, 12},
      {"Data BETWEEN '2024-01-01' AND 'ontem'", F, "Expected " + kDateTime + " but instead found 'ontem'", 1,
       31},
      // functions
      {"SUM(Nome)", S, "Expected " + kNumeric + " but instead found Nome", 1, 5},
      {"AVG(Ativo)", S,
       "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or "
       "Timestamp "
       "expression but instead found Ativo",
       1, 5},
      {"MIN(Ativo)", S,
       "Expected NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, "
       "BCD, "
       "Date, Time, or Timestamp expression but instead found Ativo",
       1, 5},
      {"UPPER(Qtd)", S, "Expected " + kMemo + " but instead found Qtd", 1, 7},
      {"SUBSTRING(Nome FROM 'a')", S, "Expected " + kInteger + " but instead found 'a'", 1, 21},
      {"LEFT(Nome, Peso)", S, "Expected " + kInteger + " but instead found Peso", 1, 12},
      {"ROUND(Nome)", S, "Expected " + kNumeric + " but instead found Nome", 1, 7},
      {"ROUND(Peso, 1.5)", S, "Expected " + kInteger + " but instead found 1.5", 1, 13},
      {"MOD(Qtd, Valor)", S, "Expected " + kInteger + " but instead found Valor", 1, 10},
      {"RAND(Peso)", S, "Expected " + kInteger + " but instead found Peso", 1, 6},
      {"EXTRACT(YEAR FROM 'abc')", S, "Expected " + kDateTime + " but instead found 'abc'", 1, 19},
      {"EXTRACT(MONTH FROM Qtd)", S, "Expected " + kDateTime + " but instead found Qtd", 1, 20},
      {"IF(Nome, 1, 2)", S,
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found "
       "Nome",
       1, 4},
      {"IF(Ativo, NULL, NULL)", S, "At least one of the IF expression arguments must be a non-NULL value", 1,
       11},
      {"COALESCE(NULL, NULL)", S,
       "At least one of the COALESCE expression arguments must be a non-NULL value", 1, 10},
      {"COALESCE(Qtd, 'a')", S,
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
       "expression but "
       "instead found 'a'",
       1, 15},
      {"COALESCE(Obs, Qtd)", S, "Expected NULL, Memo expression but instead found Qtd", 1, 15},
      {"IFNULL(Qtd, Data, Hora)", S, "Expected NULL, Date, or Timestamp expression but instead found Hora", 1,
       19},
      {"CASE WHEN Nome THEN 1 END", S,
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found "
       "Nome",
       1, 11},
      {"CASE Qtd WHEN 'a' THEN 1 END", S,
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
       "expression but "
       "instead found 'a'",
       1, 15},
      {"CASE Qtd WHEN 1 THEN 'a' ELSE 2 END", S, "Expected " + kTextOrBlob + " but instead found 2", 1, 31},
      {"TEXTSEARCH('word' IN 'text')", S, "Expected column name but instead found 'text'", 1, 22},
      {"TEXTOCCURS(Qtd IN Nome)", S, "Expected " + kMemo + " but instead found Qtd", 1, 12},
      {"LASTAUTOINC(Nome)", S, "Expected constant value but instead found Nome", 1, 13},
      {"IDENT_CURRENT(5)", S, "Expected " + kMemo + " but instead found 5", 1, 15},
      // CAST
      {"CAST(Data AS INTEGER)", S,
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
       "LargeInt, "
       "Currency, Float, or BCD expression but instead found Data",
       1, 6},
      {"CAST(Chave AS FLOAT)", S,
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, "
       "LargeInt, "
       "Currency, Float, or BCD expression but instead found Chave",
       1, 6},
      {"CAST(Hora AS DATE)", S,
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Date, or Timestamp expression but instead found "
       "Hora",
       1, 6},
      {"CAST(Data AS TIME)", S,
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Time, or Timestamp expression but instead found "
       "Data",
       1, 6},
      {"CAST(Qtd AS TIMESTAMP)", S,
       "Expected NULL, FixedChar, String, Bytes, VarBytes, Date, Time, or Timestamp expression but instead "
       "found Qtd",
       1, 6},
      {"CAST(Nome AS WIDECHAR(10))", S, "Expected " + kAnyValue + " but instead found CAST", 1, 1},
      {"CAST(Qtd AS VARCHAR(513))", S, "Length argument must be greater than 0 and less than or equal to 512",
       1, 1},
      {"CAST(Qtd AS CHAR(0))", S, "Length argument must be greater than 0 and less than or equal to 512", 1,
       1},
      {"CAST(NULL AS WIDECHAR(257))", S,
       "Length argument must be greater than 0 and less than or equal to 512", 1, 1},
      {"CAST(Nome AS BYTES(600))", S, "Length argument must be greater than 0 and less than or equal to 512",
       1, 1},
      {"CAST(Nome AS VARCHAR('a'))", S, "Expected " + kInteger + " but instead found 'a'", 1, 22},
      {"CAST(Valor AS DECIMAL(10,5))", S,
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0", 1, 26},
      {"CAST(Valor AS DECIMAL(10,1.5))", S, "Expected " + kInteger + " but instead found 1.5", 1, 26},
  };
  // VerifyText hands the error back in the outcome instead of throwing, so the loop can go on to
  // the next case.
  for (const ErrorCase& c : cases) {
    // The cases share the assertions below, so this trace is what names the failing text.
    SCOPED_TRACE(c.Text);
    const TVerifyOutcome outcome = VerifyText(c.Text, c.Context);
    const bool filter = c.Context == F;
    // A text that verifies leaves Error empty, so a missing error fails here too. EXPECT does not
    // stop the test, and one bad case shows its message, position and code together.
    EXPECT_EQ(outcome.Error, c.Message + (filter ? " in filter expression" : " in SQL statement"));
    EXPECT_EQ(outcome.Line, c.Line);
    EXPECT_EQ(outcome.Column, c.Column);
    EXPECT_EQ(outcome.Code, filter ? 10051 : 11949);
  }
}

// Calls the verifier directly to look at the exception itself, which carries the database and
// table names besides the message.
TEST(ExpressionVerifierErrors, CarriesDatabaseAndTableNames) {
  TExpressionVerifier verifier;
  // Has to come before verification. The test sets no names of its own, yet expects 'Dados' and
  // 'Produtos' in the error.
  SetUpVerifier(verifier, F);
  TParseOutcome parsed = ParseText("Nome = 1", kFilterOptions, F);
  ASSERT_TRUE(parsed.Tree);
  try {
    verifier.VerifyExpression(*parsed.Tree, true, true);
    // The checks all sit in the catch block, so without this line a verifier that accepts the text
    // would let the test pass.
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorDatabaseName(), "Dados");
    EXPECT_EQ(e.ErrorTableName(), "Produtos");
    // Message is the complete text with error number, table and position. ErrorMessage, used in
    // the next test, stops after the context phrase.
    EXPECT_EQ(e.Message(),
              "QORVAN Engine Error # 10051 Filter error for the table 'Produtos' - Expected NULL, "
              "FixedChar, GUID, String, Memo, or BLOB expression but instead found 1 in filter expression at "
              "line 1, column 8");
  }
}

// The last argument of VerifyExpression is all that differs between the two calls on this tree:
// true lets a token of unknown type through, false makes it an error.
TEST(ExpressionVerifierErrors, UnknownTypesPassOnlyWhenAllowed) {
  // A parameter placeholder has no type until the statement binds it.
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, S);
  TParseOutcome parsed = ParseText("Qtd + ?", kAllOptions, S);
  ASSERT_TRUE(parsed.Tree);
  // This pass must not settle a type for the placeholder, or the strict pass below would find a
  // known type and not throw.
  EXPECT_NO_THROW(verifier.VerifyExpression(*parsed.Tree, false, true));
  try {
    verifier.VerifyExpression(*parsed.Tree, false, false);
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    // The date types are listed although Qtd is an Integer, because a number can be added to a
    // date: "1 + Data" gives a Date.
    EXPECT_EQ(e.ErrorMessage(),
              "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, "
              "Date, Time, or Timestamp expression but instead found ? in SQL statement");
  }
}

} // namespace expression_verifier_errors_test
} // namespace qorvan::test
