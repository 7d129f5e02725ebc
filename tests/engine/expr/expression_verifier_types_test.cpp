// Result types and sizes of operators, predicates and every function form, from expression text.

#include "tests/engine/expr/verifier_fixture.h"

#include "engine/runtime/date_time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvan::test {
namespace expression_verifier_types_test {

constexpr auto F = TParseContext::Filter;
constexpr auto S = TParseContext::Sql;

// Describes what verification leaves on the root token. The tokens below the root are not checked
// by these cases.
struct TypeCase {
  const char* Text;
  TParseContext Context;
  uint8_t DataType;
  // The subtype survives where the value keeps its kind: Money through "Preco * 2", FixedChar
  // through "UPPER(Codigo)". Joining drops it, so "Nome || Codigo" is plain.
  uint8_t SubType;
  // Text sizes include the terminator: 'abcd' is 5 and a CAST to CHAR(5) is 6, while BYTES(4) is
  // 4. A join counts it once, so Nome at 41 and 'xy' at 3 give 43.
  int32_t Size; // -1: not checked
  // Rows that leave this out still check for 0 decimals.
  uint8_t Decimals = 0;
};

// REPEAT sizes depend on what is known while verifying. A constant count multiplies the text, so
// 'ab' three times is 6 plus the terminator, 7. A column or a signed number as count leaves the
// size of the source, 41 for Nome and 3 for 'ab'. A count of 2000000000 would need more than an
// int32_t can hold, and the size is held at 1024 * 1024 + 1.
TEST(ExpressionVerifierTypes, RootTypeSizeAndDecimals) {
  // Mixed types follow different rules in different places. Arithmetic on BCD and Float gives
  // Float, as in "Valor + Peso", but a choice between them gives BCD, as in "COALESCE(Peso,
  // Valor)". A choice between texts takes the larger size. IFNULL sizes its result from the last
  // two arguments, so 'x' and 'abcd' give 5 although Nome has 41.
  const TypeCase cases[] = {
      // arithmetic
      {"Qtd + 1", S, dtInteger, stPlain, 4},
      {"Pequeno * Palavra", S, dtInteger, stPlain, 4},
      {"Qtd + Grande", S, dtLargeInt, stPlain, 8},
      {"Qtd / Qtd", S, dtFloat, stPlain, 8},
      {"Qtd / Valor", S, dtBcd, stPlain, 34, 2},
      {"Valor * 2", S, dtBcd, stPlain, 34, 2},
      {"Valor + Peso", S, dtFloat, stPlain, 8},
      {"Preco * 2", S, dtFloat, stMoney, 8},
      {"2 - Preco", S, dtFloat, stMoney, 8},
      {"-Preco", S, dtFloat, stMoney, 8},
      {"Grande MOD 3", S, dtLargeInt, stPlain, 8},
      {"Pequeno MOD Palavra", S, dtInteger, stPlain, 4},
      // dates and times
      {"Data + 1", S, dtDate, stPlain, 4},
      {"1 + Data", S, dtDate, stPlain, 4},
      {"Data - Data", S, dtInteger, stPlain, 4},
      {"Data - 7", S, dtDate, stPlain, 4},
      {"Hora - Hora", S, dtInteger, stPlain, 4},
      {"Momento - Data", S, dtFloat, stPlain, 8},
      {"Momento + Qtd", S, dtTimeStamp, stPlain, 8},
      // texts and memos
      {"Nome + 'xy'", S, dtString, stPlain, 43},
      {"'abc' + Obs", S, dtBlob, stMemo, 11},
      {"Obs + Nome", S, dtBlob, stMemo, 48},
      {"Nome || Codigo", S, dtString, stPlain, 51},
      // comparisons and predicates
      {"Ativo = 1", S, dtBoolean, stPlain, 2},
      {"Qtd = Ativo", S, dtBoolean, stPlain, 2},
      {"Obs = 'a'", F, dtBoolean, stPlain, 2},
      {"Bin > 1", F, dtBoolean, stPlain, 2},
      {"Nome LIKE 'a%' ESCAPE '\\'", F, dtBoolean, stPlain, 2},
      {"Obs NOT LIKE '%x%'", F, dtBoolean, stPlain, 2},
      {"Qtd BETWEEN 1 AND Grande", F, dtBoolean, stPlain, 2},
      {"Data NOT BETWEEN '2024-01-01' AND '2024-12-31'", F, dtBoolean, stPlain, 2},
      {"Nome IN ('a', 'b', Codigo)", F, dtBoolean, stPlain, 2},
      {"Qtd NOT IN (1, 2.5)", F, dtBoolean, stPlain, 2},
      {"Nome IS NULL", F, dtBoolean, stPlain, 2},
      {"Data IS NOT NULL", F, dtBoolean, stPlain, 2},
      {"(Qtd > 1) AND NOT (Nome = 'x') OR Ativo", F, dtBoolean, stPlain, 2},
      // aggregates
      {"SUM(Pequeno)", S, dtInteger, stPlain, 4},
      {"SUM(Qtd)", S, dtLargeInt, stPlain, 8},
      {"RUNSUM(Valor)", S, dtBcd, stPlain, 34, 2},
      {"SUM(Preco)", S, dtFloat, stMoney, 8},
      {"AVG(Data)", S, dtDate, stPlain, 4},
      {"COUNT(*)", S, dtInteger, stPlain, 4},
      {"COUNT(Nome)", S, dtInteger, stPlain, 4},
      {"MIN(Id)", S, dtInteger, stPlain, 4},
      {"MAX(Nome)", S, dtString, stPlain, 41},
      {"STDDEV(Qtd)", S, dtFloat, stPlain, 8},
      {"LIST(Nome, ';')", S, dtBlob, stMemo, -1},
      // text functions
      {"UPPER(Codigo)", S, dtString, stFixedChar, 11},
      {"LOWER(Obs)", S, dtBlob, stMemo, 8},
      {"SUBSTRING(Nome FROM 2 FOR 3)", S, dtString, stPlain, 41},
      {"SUBSTRING(Nome, Pequeno)", S, dtString, stPlain, 41},
      {"REPLACE('a' WITH 'bb' IN Nome)", S, dtString, stPlain, 41},
      {"POS('a' IN Nome)", S, dtInteger, stPlain, 4},
      {"OCCURS('a', Obs)", S, dtInteger, stPlain, 4},
      {"TRIM(LEADING 'x' FROM Codigo)", S, dtString, stFixedChar, 11},
      {"ALLTRIM(Nome)", S, dtString, stPlain, 41},
      {"RTRIM(Obs)", S, dtBlob, stMemo, 8},
      {"LENGTH(Nome)", S, dtInteger, stPlain, 4},
      {"LEFT(Nome FOR 3)", S, dtString, stPlain, 41},
      {"RIGHT(Nome, Qtd)", S, dtString, stPlain, 41},
      {"REPEAT('ab', 3)", S, dtString, stPlain, 7},
      {"REPEAT('ab', -3)", S, dtString, stPlain, 3}, // a signed count is no constant
      {"REPEAT(Nome, Qtd)", S, dtString, stPlain, 41},
      {"REPEAT('ab', 2000000000)", S, dtString, stPlain, 1024 * 1024 + 1},
      {"CONCAT(Nome WITH 'xy')", S, dtString, stPlain, 43},
      {"CONCAT('a', Obs)", S, dtBlob, stMemo, 9},
      // CAST
      {"CAST(Qtd AS VARCHAR(20))", S, dtString, stPlain, 21},
      {"CAST(Nome AS CHAR(5))", S, dtString, stFixedChar, 6},
      {"CAST(NULL AS WIDECHAR(256))", S, dtString, stWideChar, 257},
      {"CAST(Qtd AS GUID)", S, dtString, stGuid, 39},
      {"CAST(Nome AS INTEGER)", S, dtInteger, stPlain, 4},
      {"CAST(Nome AS AUTOINC)", S, dtInteger, stAutoInc, 4},
      {"CAST(Peso AS SMALLINT)", S, dtSmallInt, stPlain, 2},
      {"CAST(Codigo AS LARGEINT)", S, dtLargeInt, stPlain, 8},
      {"CAST(Qtd AS MONEY)", S, dtFloat, stMoney, 8},
      {"CAST(Qtd AS DECIMAL)", S, dtBcd, stPlain, 34, 0},
      {"CAST(Peso AS NUMERIC(10,4))", S, dtBcd, stPlain, 34, 4},
      {"CAST(Qtd AS BOOLEAN)", S, dtBoolean, stPlain, 2},
      {"CAST('2024-01-31' AS DATE)", S, dtDate, stPlain, 4},
      {"CAST(Momento AS TIME)", S, dtTime, stPlain, 4},
      {"CAST(Data AS TIMESTAMP)", S, dtTimeStamp, stPlain, 8},
      {"CAST(Nome AS MEMO)", S, dtBlob, stMemo, 41},
      {"CAST(Nome AS BYTES(4))", S, dtBytes, stPlain, 4},
      {"CAST(Nome AS VARBYTES(512))", S, dtVarBytes, stPlain, 512},
      // dates, numbers
      {"EXTRACT(YEAR FROM Data)", S, dtInteger, stPlain, 4},
      {"EXTRACT(HOUR FROM '10:20')", S, dtInteger, stPlain, 4},
      {"EXTRACT(DAY FROM '2024-01-31 10:20')", S, dtInteger, stPlain, 4},
      {"YEARSFROMMSECS(Grande)", S, dtInteger, stPlain, 4},
      {"MSECSFROMMSECS(Peso)", S, dtInteger, stPlain, 4},
      {"ABS(Valor)", S, dtBcd, stPlain, 34, 2},
      {"ROUND(Peso TO 2)", S, dtFloat, stPlain, 8},
      {"TRUNCATE(Preco)", S, dtFloat, stMoney, 8},
      {"MOD(Grande, Qtd)", S, dtLargeInt, stPlain, 8},
      {"MOD(Pequeno, Palavra)", S, dtInteger, stPlain, 4},
      {"SQRT(Qtd)", S, dtFloat, stPlain, 8},
      {"LOG10(Valor)", S, dtFloat, stPlain, 8},
      {"POWER(2 TO 3)", S, dtFloat, stPlain, 8},
      {"ATAN2(Peso, 1)", S, dtFloat, stPlain, 8},
      {"CEILING(Peso)", S, dtLargeInt, stPlain, 8},
      {"FLOOR(Valor)", S, dtLargeInt, stPlain, 8},
      {"PI()", S, dtFloat, stPlain, 8},
      {"RAND(RANGE 10)", S, dtFloat, stPlain, 8},
      {"RAND", S, dtFloat, stPlain, 8},
      {"SIGN(Peso)", S, dtInteger, stPlain, 4},
      {"CURRENT_DATE", S, dtDate, stPlain, 4},
      {"CURRENT_TIMESTAMP()", S, dtTimeStamp, stPlain, 8},
      // results
      {"IF(Ativo, NULL, 5)", S, dtInteger, stPlain, 4},
      {"IF(Qtd > 1 THEN Peso ELSE Valor)", S, dtBcd, stPlain, 34, 2},
      {"IFNULL(Nome, 'x', 'abcd')", S, dtString, stPlain, 5},
      {"NULLIF(Qtd, 0)", S, dtInteger, stPlain, 4},
      {"COALESCE('a', 'abcd')", S, dtString, stPlain, 5},
      {"COALESCE(Peso, Valor)", S, dtBcd, stPlain, 34, 2},
      {"COALESCE(NULL, Data, '2024-01-01')", S, dtDate, stPlain, 4},
      {"CASE Qtd WHEN 1 THEN 'a' END", S, dtString, stPlain, 2},
      {"CASE WHEN Ativo THEN Peso WHEN Qtd > 2 THEN 1 ELSE Valor END", S, dtBcd, stPlain, 34, 2},
      // text search, LASTAUTOINC
      {"TEXTSEARCH('word' IN Nome)", S, dtBoolean, stPlain, 2},
      {"TEXTOCCURS('w', Obs)", S, dtInteger, stPlain, 4},
      {"LASTAUTOINC('Produtos')", S, dtInteger, stPlain, 4},
      {"IDENT_CURRENT('Produtos') + 1", S, dtInteger, stPlain, 4},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TVerifyOutcome outcome = VerifyText(c.Text, c.Context);
    // Fatal because the tree is read next.
    ASSERT_EQ(outcome.Error, "");
    const TExpToken& root = *outcome.Tree;
    EXPECT_EQ(root.DataType, c.DataType);
    EXPECT_EQ(root.SubType, c.SubType);
    // LIST is the one case with -1: its type is checked, its size is not.
    if (c.Size >= 0) {
      EXPECT_EQ(root.DataSize(), c.Size);
    }
    EXPECT_EQ(root.DataDecimals, c.Decimals);
  }
}

// Every token of a verified tree points at the token that holds it.
void ExpectParentLinks(const TExpToken& token) {
  // The lambda and the function call each other until the walk reaches the leaves. An absent
  // operand is null and is passed over. The token the caller passes in is not checked itself, so
  // the caller has to test the root.
  const auto check = [&token](const TExpToken* child) {
    if (child == nullptr)
      return;
    // One walk covers the whole tree, so the child's literal is needed to tell which link is
    // wrong.
    EXPECT_EQ(child->UpperExpToken(), &token) << child->TokenLiteral;
    ExpectParentLinks(*child);
  };
  // Operands and arguments are read through separate accessors, and both have to be walked to
  // reach the whole tree.
  check(token.LeftExpToken());
  check(token.RightExpToken());
  for (int i = 0; i < token.ArgumentCount(); ++i)
    check(token.GetArgumentExpToken(i));
}

TEST(ExpressionVerifierTypes, LinksEveryTokenToItsParent) {
  for (const char* text : {"NOT Ativo AND Qtd IN (1, 2) OR -Peso > 3", "CASE Qtd WHEN 1 THEN UPPER(Nome) END",
                           "NULLIF(Qtd, 0) + COALESCE(Pequeno, 1)"}) {
    SCOPED_TRACE(text);
    // The transformation is on, so the walk also covers the "= TRUE" comparisons that verification
    // puts in, such as the one around Ativo, and the argument it adds to NULLIF.
    const TVerifyOutcome outcome = VerifyText(text, S, nullptr, true);
    ASSERT_EQ(outcome.Error, "");
    EXPECT_EQ(outcome.Tree->UpperExpToken(), nullptr);
    ExpectParentLinks(*outcome.Tree);
  }
}

// Value gives raw bytes, so memcpy reads them whatever their alignment. It takes four bytes, which
// suits Date and Time constants but not a Timestamp of 8.
int32_t ReadInt32(const TExpToken& token) {
  int32_t value;
  std::memcpy(&value, token.Value(), sizeof value);
  return value;
}

TEST(ExpressionVerifierTypes, TextConstantsComparedWithDatesBecomeDates) {
  const TVerifyOutcome in = VerifyText("Data IN ('2024-01-01', '2024-02-01')", F);
  ASSERT_EQ(in.Error, "");
  // Argument 0 is the column Data, so the constants are 1 and 2. The index doubles as the month:
  // argument 2 is '2024-02-01'.
  for (int i = 1; i <= 2; ++i) {
    const TExpToken& constant = *in.Tree->GetArgumentExpToken(i);
    EXPECT_EQ(constant.DataType, dtDate);
    EXPECT_EQ(constant.DataSize(), 4);
    EXPECT_EQ(ReadInt32(constant), DateToDayNumber(2024, i, 1));
  }

  // The constant may stand on either side; a time reads with AM/PM.
  const TVerifyOutcome left = VerifyText("'2024-02-29' = Data", F);
  ASSERT_EQ(left.Error, "");
  EXPECT_EQ(left.Tree->LeftExpToken()->DataType, dtDate);
  EXPECT_EQ(ReadInt32(*left.Tree->LeftExpToken()), DateToDayNumber(2024, 2, 29));
  const TVerifyOutcome time = VerifyText("Hora > '01:30 PM'", F);
  ASSERT_EQ(time.Error, "");
  EXPECT_EQ(time.Tree->RightExpToken()->DataType, dtTime);
  // A Time is counted in milliseconds since midnight: 01:30 PM is 810 minutes, or 48600000.
  EXPECT_EQ(ReadInt32(*time.Tree->RightExpToken()), (13 * 60 + 30) * 60 * 1000);

  // A timestamp column takes a date text as that day's midnight.
  const TVerifyOutcome stamp = VerifyText("Momento >= '2024-03-05'", F);
  ASSERT_EQ(stamp.Error, "");
  const TExpToken& constant = *stamp.Tree->RightExpToken();
  EXPECT_EQ(constant.DataType, dtTimeStamp);
  EXPECT_EQ(constant.DataSize(), 8);
  double value;
  std::memcpy(&value, constant.Value(), sizeof value);
  // A Timestamp is a double of milliseconds, 86400000 to the day. At midnight this is a whole
  // number that the double holds exactly, so plain equality works.
  EXPECT_EQ(value, DateToDayNumber(2024, 3, 5) * 86400000.0);
}

TEST(ExpressionVerifierTypes, NullIfGetsABooleanWorkValue) {
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, S);
  TVerifyOutcome outcome = VerifyText("NULLIF(Nome, 'x')", S, &verifier);
  ASSERT_EQ(outcome.Error, "");
  // The text has two arguments and verification adds the third. The check is fatal because
  // argument 2 is read next.
  ASSERT_EQ(outcome.Tree->ArgumentCount(), 3);
  const TExpToken* work = outcome.Tree->GetArgumentExpToken(2);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->DataType, dtBoolean);
  EXPECT_EQ(work->DataSize(), 2);
  EXPECT_EQ(outcome.Tree->DataType, dtString);
  // The result follows the first argument: Nome has 41, and the size of 'x' plays no part.
  EXPECT_EQ(outcome.Tree->DataSize(), 41);

  // Verifying the tree again keeps one work value and the same result.
  verifier.VerifyExpression(*outcome.Tree, false, false);
  // A pass that did not recognise the value added before would make this 4.
  EXPECT_EQ(outcome.Tree->ArgumentCount(), 3);
  EXPECT_EQ(outcome.Tree->DataType, dtString);
  EXPECT_EQ(outcome.Tree->DataSize(), 41);
}

TEST(ExpressionVerifierTypes, ColumnsWithoutFieldCallbackStayUnknown) {
  TExpressionVerifier verifier;
  // Without SetUpVerifier no callback resolves columns, and the context phrase has to be set by
  // hand. After that set-up an unknown name is an error instead, as Naoexiste is in
  // expression_verifier_errors_test.cpp.
  verifier.ErrorContext = "filter expression";
  const TVerifyOutcome outcome = VerifyText("Qualquer = 1 AND Outro", F, &verifier);
  ASSERT_EQ(outcome.Error, "");
  EXPECT_EQ(outcome.Tree->DataType, dtBoolean);
  // Outro is not wrapped in "= TRUE" as a Boolean column would be, since its type is unknown. The
  // AND above it is Boolean all the same.
  EXPECT_EQ(outcome.Tree->RightExpToken()->TokenType, etFIELD);
  EXPECT_EQ(outcome.Tree->RightExpToken()->DataType, dtUnknown);
}

} // namespace expression_verifier_types_test
} // namespace qorvan::test
