/*
 * Checks how the text of a single operand becomes a TExpToken tree: function calls, constants,
 * columns, CASE, CAST, type names, custom functions and placeholders. The tables go through
 * ParseText, whose outcome holds the tree, or the error with its code and position, and the text
 * left unread. Trees are then compared through ExpTokensAsString, which prints an expression
 * again, or Shape, which shows only operators and their arguments. The custom function tests also
 * depend on definitions held by DataEngine(), so their fixture loads these before a test and frees
 * them afterwards.
 */
#include "engine/core/data_engine.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "tests/engine/expr/parse_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorvan {
namespace expression_primaries_test {

using test::kAllOptions;
using test::kFilterOptions;
using test::ParseText;
using test::Shape;
using test::TParseContext;

// The printed form may differ from the source, and several spellings may share one operator: UCASE
// and UPPER both give eoUPPER.
struct PrintCase {
  const char* text;
  const char* printed;
  TExpOperator op;
};

TEST(ExpressionPrimaries, EveryFunctionFormPrintsBack) {
  // Printing keeps the function name as typed but turns separator words such as FOR, FROM, WITH,
  // IN and TO into commas, so both spellings of REPLACE print alike. EXTRACT parts come out in
  // capitals, and names written without parentheses gain an empty pair. ALLTRIM, LTRIM and RTRIM
  // show the blank they supply themselves without quotes, which explains the two spaces before
  // their comma.
  const PrintCase cases[] = {
      {"UPPER(a)", "UPPER(a)", eoUPPER},
      {"ucase(a || 'x')", "ucase(a | 'x')", eoUPPER},
      {"LOWER(a)", "LOWER(a)", eoLOWER},
      {"LCASE(a)", "LCASE(a)", eoLOWER},
      {"LEFT(a FOR 2)", "LEFT(a,2)", eoLEFT},
      {"RIGHT(a, 2)", "RIGHT(a,2)", eoRIGHT},
      {"REPEAT('x' FOR n + 1)", "REPEAT('x',n + 1)", eoREPEAT},
      {"CONCAT(a WITH b)", "CONCAT(a,b)", eoCONCAT},
      {"LENGTH(a)", "LENGTH(a)", eoLENGTH},
      {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)", eoSUBSTRING},
      {"SUBSTRING(s, 2)", "SUBSTRING(s,2)", eoSUBSTRING},
      {"REPLACE('a' WITH 'b' IN s)", "REPLACE('a','b',s)", eoREPLACE},
      {"REPLACE('a', 'b', s)", "REPLACE('a','b',s)", eoREPLACE},
      {"POS('a' IN s)", "POS('a',s)", eoPOS},
      {"POSITION('a', s)", "POSITION('a',s)", eoPOS},
      {"OCCURS('a' IN s)", "OCCURS('a',s)", eoOCCURS},
      {"TRIM(LEADING 'x' FROM s)", "TRIM(LEADING 'x',s)", eoTRIMLEADING},
      {"TRIM(TRAILING ' ', s)", "TRIM(TRAILING ' ',s)", eoTRIMTRAILING},
      {"TRIM(BOTH '0' FROM s)", "TRIM(BOTH '0',s)", eoTRIMBOTH},
      {"ALLTRIM(s)", "ALLTRIM(BOTH  ,s)", eoTRIMBOTH},
      {"LTRIM(s)", "LTRIM(LEADING  ,s)", eoTRIMLEADING},
      {"RTRIM(s)", "RTRIM(TRAILING  ,s)", eoTRIMTRAILING},
      {"EXTRACT(YEAR FROM d)", "EXTRACT(YEAR,d)", eoEXTRACTYEAR},
      {"EXTRACT(MONTH, d)", "EXTRACT(MONTH,d)", eoEXTRACTMONTH},
      {"EXTRACT(WEEK FROM d)", "EXTRACT(WEEK,d)", eoEXTRACTWEEK},
      {"EXTRACT(DAY FROM d)", "EXTRACT(DAY,d)", eoEXTRACTDAY},
      {"EXTRACT(DAYOFWEEK FROM d)", "EXTRACT(DAYOFWEEK,d)", eoEXTRACTDAYOFWEEK},
      {"EXTRACT(DAYOFYEAR FROM d)", "EXTRACT(DAYOFYEAR,d)", eoEXTRACTDAYOFYEAR},
      {"EXTRACT(HOUR FROM t)", "EXTRACT(HOUR,t)", eoEXTRACTHOUR},
      {"EXTRACT(MINUTE FROM t)", "EXTRACT(MINUTE,t)", eoEXTRACTMINUTE},
      {"EXTRACT(SECOND FROM t)", "EXTRACT(SECOND,t)", eoEXTRACTSECOND},
      {"extract(msecond from t)", "extract(MSECOND,t)", eoEXTRACTMSECOND},
      {"YEARSFROMMSECS(m)", "YEARSFROMMSECS(m)", eoMSECSYEARS},
      {"DAYSFROMMSECS(m)", "DAYSFROMMSECS(m)", eoMSECSDAYS},
      {"HOURSFROMMSECS(m)", "HOURSFROMMSECS(m)", eoMSECSHOURS},
      {"MINSFROMMSECS(m)", "MINSFROMMSECS(m)", eoMSECSMINS},
      {"SECSFROMMSECS(m)", "SECSFROMMSECS(m)", eoMSECSSECS},
      {"MSECSFROMMSECS(m)", "MSECSFROMMSECS(m)", eoMSECSMSECS},
      {"ABS(-1)", "ABS(-1)", eoABS},
      {"ROUND(x TO 2)", "ROUND(x,2)", eoROUND},
      {"ROUND(x)", "ROUND(x)", eoROUND},
      {"TRUNC(x, 1)", "TRUNC(x,1)", eoTRUNCATE},
      {"TRUNCATE(x)", "TRUNCATE(x)", eoTRUNCATE},
      {"MOD(7, 2)", "MOD(7,2)", eoMOD},
      {"ACOS(x)", "ACOS(x)", eoACOS},
      {"ASIN(x)", "ASIN(x)", eoASIN},
      {"ATAN(x)", "ATAN(x)", eoATAN},
      {"ATAN2(y, x)", "ATAN2(y,x)", eoATAN2},
      {"CEILING(x)", "CEILING(x)", eoCEILING},
      {"CEIL(x)", "CEIL(x)", eoCEILING},
      {"COS(x)", "COS(x)", eoCOS},
      {"COT(x)", "COT(x)", eoCOT},
      {"DEGREES(x)", "DEGREES(x)", eoDEGREES},
      {"EXP(x)", "EXP(x)", eoEXP},
      {"FLOOR(x)", "FLOOR(x)", eoFLOOR},
      {"LOG(x)", "LOG(x)", eoLOG},
      {"LOG10(x)", "LOG10(x)", eoLOG10},
      {"PI", "PI()", eoPI},
      {"PI()", "PI()", eoPI},
      {"POWER(2 TO 3)", "POWER(2,3)", eoPOWER},
      {"RADIANS(x)", "RADIANS(x)", eoRADIANS},
      {"RAND", "RAND()", eoRAND},
      {"RAND()", "RAND()", eoRAND},
      {"RAND(RANGE 10)", "RAND(10)", eoRAND},
      {"RAND(10)", "RAND(10)", eoRAND},
      {"SIGN(x)", "SIGN(x)", eoSIGN},
      {"SIN(x)", "SIN(x)", eoSIN},
      {"SQRT(x)", "SQRT(x)", eoSQRT},
      {"TAN(x)", "TAN(x)", eoTAN},
      {"IF(a = 1 THEN 'x' ELSE 'y')", "IF(a = 1,'x','y')", eoIF},
      {"IFNULL(a, 0, 1)", "IFNULL(a,0,1)", eoIFNULL},
      {"NULLIF(a, 0)", "NULLIF(a,0)", eoNULLIF},
      {"COALESCE(a, b, 0)", "COALESCE(a,b,0)", eoCOALESCE},
      {"COALESCE(a)", "COALESCE(a)", eoCOALESCE},
      {"TEXTSEARCH('x' IN memo)", "TEXTSEARCH('x',memo)", eoTEXTSEARCH},
      {"TEXTOCCURS('x', memo)", "TEXTOCCURS('x',memo)", eoTEXTOCCURS},
      {"LASTAUTOINC('Itens')", "LASTAUTOINC('Itens')", eoLASTAUTOINC},
      {"IDENT_CURRENT('Itens')", "IDENT_CURRENT('Itens')", eoIDENTCURRENT},
      {"CURRENT_DATE", "CURRENT_DATE()", eoCURDATE},
      {"CURRENT_DATE()", "CURRENT_DATE()", eoCURDATE},
      {"CURRENT_TIME", "CURRENT_TIME()", eoCURTIME},
      {"CURRENT_TIMESTAMP()", "CURRENT_TIMESTAMP()", eoCURTIMESTAMP},
      {"CURRENT_GUID", "CURRENT_GUID()", eoCURGUID},
      {"COUNT(*)", "COUNT(*)", eoCOUNT},
      {"SUM(a + 1)", "SUM(a + 1)", eoSUM},
      {"RUNSUM(a)", "RUNSUM(a)", eoRUNSUM},
      {"AVG(a)", "AVG(a)", eoAVG},
      {"STDDEV(a)", "STDDEV(a)", eoSTDDEV},
      {"MIN(a)", "MIN(a)", eoMIN},
      {"MAX(a)", "MAX(a)", eoMAX},
      {"LIST(a, ';')", "LIST(a,';')", eoLIST},
      {"LIST(a)", "LIST(a)", eoLIST},
  };
  for (const PrintCase& c : cases) {
    auto outcome = ParseText(c.text, kAllOptions, TParseContext::Sql);
    // Stops the test before the tree is dereferenced, since a failed parse may leave none.
    ASSERT_EQ(outcome.Error, "") << c.text;
    EXPECT_EQ(ExpTokensAsString(outcome.Tree.get()), c.printed) << c.text;
    EXPECT_EQ(outcome.Tree->TokenType, etFUNC) << c.text;
    EXPECT_EQ(outcome.Tree->TokenOperator, c.op) << c.text;
    // An empty rest proves that the call took its closing parenthesis and that optional parts,
    // such as the () after PI, were not left behind.
    EXPECT_EQ(outcome.Rest, "") << c.text;
  }
}

TEST(ExpressionPrimaries, ParseTimeResultTypes) {
  struct Case {
    const char* text;
    uint8_t dataType;
    int32_t dataSize;
  };
  // These are the types known from the function alone, before the columns are resolved. ABS and
  // SUM therefore stay dtUnknown, while SQRT and FLOOR have a fixed result whatever their argument
  // is. UPPER is known to be a string, but its size stays 0 because the length of the column is
  // not known here.
  const Case cases[] = {
      {"UPPER(a)", dtString, 0},
      {"LENGTH(a)", dtInteger, 4},
      {"EXTRACT(DAY FROM d)", dtInteger, 4},
      {"ABS(a)", dtUnknown, 0},
      {"SQRT(a)", dtFloat, 8},
      {"FLOOR(a)", dtLargeInt, 8},
      {"TEXTSEARCH('a' IN m)", dtBoolean, 0},
      {"TEXTOCCURS('a' IN m)", dtWord, 0},
      {"CURRENT_DATE", dtDate, 4},
      {"CURRENT_TIME", dtTime, 4},
      {"CURRENT_TIMESTAMP", dtTimeStamp, 8},
      {"CURRENT_GUID", dtString, 39},
      {"SUM(a)", dtUnknown, 0},
      {"SIGN(a)", dtInteger, 4},
  };
  for (const Case& c : cases) {
    auto outcome = ParseText(c.text, kAllOptions, TParseContext::Sql);
    ASSERT_TRUE(outcome.Tree) << c.text << ": " << outcome.Error;
    EXPECT_EQ(outcome.Tree->DataType, c.dataType) << c.text;
    EXPECT_EQ(outcome.Tree->DataSize(), c.dataSize) << c.text;
  }
}

TEST(ExpressionPrimaries, ArgumentsAreStoredInTheirPlaces) {
  // The short trim forms insert a blank as argument 0, so the string to trim is argument 1, just
  // as in TRIM(LEADING 'x' FROM s). Code that evaluates a trim can rely on this one layout.
  auto trim = ParseText("ALLTRIM(s)", kAllOptions, TParseContext::Sql);
  const TExpToken* blank = trim.Tree->GetArgumentExpToken(0);
  EXPECT_EQ(blank->TokenType, etCONST);
  EXPECT_EQ(blank->DataType, dtString);
  // One blank plus the terminating zero.
  EXPECT_EQ(blank->DataSize(), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(blank->Value()), " ");
  EXPECT_EQ(trim.Tree->GetArgumentExpToken(1)->FieldName, "s");

  auto trimChar = ParseText("TRIM(LEADING 'x' FROM s)", kAllOptions, TParseContext::Sql);
  EXPECT_EQ(Shape(trimChar.Tree.get()), "TRIM{'x';s}");
  // RANGE is only syntax and leaves no argument of its own; without a range the argument list is
  // empty rather than holding a default.
  auto rand = ParseText("RAND(RANGE 10)", kAllOptions, TParseContext::Sql);
  EXPECT_EQ(Shape(rand.Tree.get()), "RAND{10}");
  EXPECT_EQ(ParseText("RAND", kAllOptions, TParseContext::Sql).Tree->ArgumentCount(), 0);
}

TEST(ExpressionPrimaries, ArgumentOptions) {
  // Function arguments are additive: a comparison needs its own parentheses.
  EXPECT_EQ(ParseText("UPPER(a = b)", kAllOptions, TParseContext::Sql).Error,
            "Expected ) but instead found = in SQL statement");
  // The inner pair starts a new full expression, so the comparison is complete before UPPER looks
  // for its closing parenthesis.
  EXPECT_EQ(ParseText("UPPER((a = b))", kAllOptions, TParseContext::Sql).Error, "");
  // COUNT takes *, other aggregates never do; aggregates need their option.
  EXPECT_EQ(ParseText("COUNT(*)", TParseOptions{pmAllowAggregates}, TParseContext::Sql).Error, "");
  EXPECT_EQ(ParseText("SUM(*)", kAllOptions, TParseContext::Sql).Error,
            "Invalid expression * found  in SQL statement");
  // The filter options lack aggregates, so the name SUM itself is refused, before its argument
  // matters.
  EXPECT_EQ(ParseText("SUM(a)", kFilterOptions, TParseContext::Filter).Error,
            "Invalid expression SUM found  in filter expression");
  // IF adds the extended predicates to its arguments; other functions keep the caller's options.
  EXPECT_EQ(ParseText("IF(a LIKE 'x%', 1, 2)", TParseOptions{}, TParseContext::Sql).Error, "");
  EXPECT_EQ(ParseText("IFNULL(a LIKE 'x%', 1, 2)", TParseOptions{}, TParseContext::Sql).Error,
            "Invalid expression LIKE found  in SQL statement");
  // The escape of LIKE is a primary.
  auto like = ParseText("x LIKE 'a%' ESCAPE ('\\' || 'x')", kFilterOptions, TParseContext::Filter);
  // The escape is stored as the third argument of LIKE. The parentheses make the whole
  // concatenation one primary; the doubled backslash is C++ spelling for a single character.
  EXPECT_EQ(Shape(like.Tree.get()), "LIKE{x;'a%';|{'\\';'x'}}");
}

TEST(ExpressionPrimaries, Constants) {
  struct Case {
    const char* text;
    uint8_t dataType;
    int32_t dataSize;
    bool isNull;
    std::string bytes; // the first DataSize bytes of the value
  };
  // Scratch space shared by the three helpers below. Each returns a copy as a string, so the next
  // call may overwrite it.
  uint8_t b[8];
  // Uses the engine's own encoder for the expected bytes, so the table does not depend on how the
  // engine orders them.
  const auto int32 = [&b](int32_t v) {
    PutInt32(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
  };
  const auto int64 = [&b](int64_t v) {
    PutInt64(b, v);
    return std::string(reinterpret_cast<char*>(b), 8);
  };
  const auto real = [&b](double v) {
    PutDouble(b, v);
    return std::string(reinterpret_cast<char*>(b), 8);
  };
  // Whole numbers take the smallest type that holds them: 2147483647 is dtInteger, one more is
  // dtLargeInt, and 12345678901234567890 exceeds 64 signed bits and becomes dtFloat. String sizes
  // count the terminating zero, so It's takes 5 bytes. An empty string is null, but a single blank
  // and #0 are not. The expected strings need explicit lengths, because a plain literal would be
  // cut at its first zero byte.
  const Case cases[] = {
      {"2147483647", dtInteger, 4, false, int32(2147483647)},
      {"2147483648", dtLargeInt, 8, false, int64(2147483648LL)},
      {"12345678901234567890", dtFloat, 8, false, real(12345678901234567890.0)},
      {"1.5", dtFloat, 8, false, real(1.5)},
      {".25", dtFloat, 8, false, real(0.25)},
      {"1e3", dtFloat, 8, false, real(1000)},
      {"'It''s'", dtString, 5, false, std::string("It's\0", 5)},
      {"''", dtString, 1, true, std::string("\0", 1)},
      {"' '", dtString, 2, false, std::string(" \0", 2)},
      {"#9", dtString, 2, false, std::string("\t\0", 2)},
      {"#0", dtString, 2, false, std::string("\0\0", 2)},
      {"TRUE", dtBoolean, 2, false, std::string("\1\0", 2)},
      {"false", dtBoolean, 2, false, std::string("\0\0", 2)},
      {"NULL", dtUnknown, 0, true, ""},
      {"?", dtUnknown, 0, true, ""},
  };
  for (const Case& c : cases) {
    auto outcome = ParseText(c.text, kAllOptions, TParseContext::Sql);
    ASSERT_TRUE(outcome.Tree) << c.text << ": " << outcome.Error;
    const TExpToken& token = *outcome.Tree;
    EXPECT_EQ(token.TokenType, etCONST) << c.text;
    EXPECT_EQ(token.TokenLiteral, c.text) << c.text;
    EXPECT_EQ(token.DataType, c.dataType) << c.text;
    EXPECT_EQ(token.DataSize(), c.dataSize) << c.text;
    EXPECT_EQ(token.IsNull, c.isNull) << c.text;
    // Compares by size rather than up to a zero byte, so terminators and zero values are checked
    // too. NULL and ? have size 0 and compare as empty.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(token.Value()), static_cast<size_t>(token.DataSize())),
        c.bytes)
        << c.text;
  }
  // A long literal must be kept whole: 3000 characters and the terminator give 3001.
  std::string longText(3000, 'z');
  auto big = ParseText("'" + longText + "'", kAllOptions, TParseContext::Sql);
  EXPECT_EQ(big.Tree->DataSize(), 3001);
  EXPECT_EQ(reinterpret_cast<const char*>(big.Tree->Value()), longText);
}

TEST(ExpressionPrimaries, Columns) {
  struct Case {
    const char* text;
    TParseOptions options;
    const char* literal;
    const char* alias;
    const char* field;
  };
  const TParseOptions qualified{pmAllowTableQualifier};
  // TokenLiteral keeps the source spelling, including brackets and the blanks around a period,
  // while FieldName is the usable name: unquoted, trimmed, with doubled quotes reduced to one.
  // Brackets turn a keyword such as NOT into a column. A table qualifier loses its file extension,
  // so [customer.dat] gives the alias customer.
  const Case cases[] = {
      {"Nome", TParseOptions{}, "Nome", "", "Nome"},
      {"[ Data Entrada ]", TParseOptions{}, "[ Data Entrada ]", "", "Data Entrada"},
      {"\"Or\"\"der\"", TParseOptions{}, "\"Or\"\"der\"", "", "Or\"der"},
      {"[NOT]", TParseOptions{}, "[NOT]", "", "NOT"},
      {"P.Nome", qualified, "P.Nome", "P", "Nome"},
      {"p . [Nome]", qualified, "p . [Nome]", "p", "Nome"},
      {"[customer.dat].Name", qualified, "[customer.dat].Name", "customer", "Name"},
      {"T.*", kAllOptions, "T.*", "T", "*"},
  };
  for (const Case& c : cases) {
    auto outcome = ParseText(c.text, c.options, TParseContext::Sql);
    ASSERT_TRUE(outcome.Tree) << c.text << ": " << outcome.Error;
    EXPECT_EQ(outcome.Tree->TokenType, etFIELD) << c.text;
    EXPECT_EQ(outcome.Tree->TokenLiteral, c.literal) << c.text;
    EXPECT_EQ(outcome.Tree->SourceAlias, c.alias) << c.text;
    EXPECT_EQ(outcome.Tree->FieldName, c.field) << c.text;
  }
}

TEST(ExpressionPrimaries, SqlErrors) {
  struct Case {
    const char* text;
    TParseOptions options;
    const char* message;
    int column;
  };
  const TParseOptions qualified{pmAllowTableQualifier};
  // The column is that of the offending token, or one past the text when it ends too early: "PI("
  // has three characters and reports 4. Malformed numbers are single tokens to the lexer and fail
  // on conversion here, as does 1e999, which is too large for a double. Separator words are tied
  // to their function, so CONCAT accepts WITH but not FOR. The second operand of TEXTSEARCH is a
  // single primary, so a following | is taken as a missing parenthesis.
  const Case cases[] = {
      {"1.2.3", kAllOptions, "Expected numeric expression but instead found 1.2.3 in SQL statement", 1},
      {"1e999", kAllOptions, "Expected numeric expression but instead found 1e999 in SQL statement", 1},
      {"12e", kAllOptions, "Expected numeric expression but instead found 12e in SQL statement", 1},
      {"#256", kAllOptions, "Expected character constant but instead found #256 in SQL statement", 1},
      {"# 1", kAllOptions, "Expected character constant but instead found # in SQL statement", 1},
      {"PI(", kAllOptions, "Missing ) in SQL statement", 4},
      {"UPPER a", kAllOptions, "Expected ( but instead found a in SQL statement", 7},
      {"LEFT(a 2)", kAllOptions, "Expected FOR or , but instead found 2 in SQL statement", 8},
      {"CONCAT(a FOR b)", kAllOptions, "Expected WITH or , but instead found FOR in SQL statement", 10},
      {"SUBSTRING(a 2)", kAllOptions, "Expected FROM or , but instead found 2 in SQL statement", 13},
      {"REPLACE(a WITH b c)", kAllOptions, "Expected IN or , but instead found c in SQL statement", 18},
      {"POWER(2 3)", kAllOptions, "Expected TO or , but instead found 3 in SQL statement", 9},
      {"MOD(1 2)", kAllOptions, "Expected , but instead found 2 in SQL statement", 7},
      {"ATAN2(1", kAllOptions, "Missing , in SQL statement", 8},
      {"NULLIF(a 1)", kAllOptions, "Expected , but instead found 1 in SQL statement", 10},
      {"NULLIF(a", kAllOptions, "Missing , in SQL statement", 9},
      {"IF(a 1, 2)", kAllOptions, "Expected THEN or , but instead found 1 in SQL statement", 6},
      {"IF(a, 1 2)", kAllOptions, "Expected ELSE or , but instead found 2 in SQL statement", 9},
      {"TRIM('x' FROM s)", kAllOptions,
       "Expected LEADING, TRAILING, or BOTH but instead found 'x' in SQL statement", 6},
      {"TRIM(LEADING 'x' s)", kAllOptions, "Expected FROM or , but instead found s in SQL statement", 18},
      {"EXTRACT(CENTURY FROM d)", kAllOptions,
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but instead "
       "found CENTURY in SQL statement",
       9},
      {"TEXTSEARCH('a' IN m || 'b')", kAllOptions, "Expected ) but instead found | in SQL statement", 21},
      {"LASTAUTOINC('a' + 'b')", kAllOptions, "Expected ) but instead found + in SQL statement", 17},
      {"CAST(x AS BLOBBY)", kAllOptions, "Expected SQL data type but instead found BLOBBY in SQL statement",
       11},
      {"CAST(x VARCHAR(2))", kAllOptions, "Expected AS or , but instead found VARCHAR in SQL statement", 8},
      {"CAST(x AS VARCHAR)", kAllOptions, "Expected ( but instead found ) in SQL statement", 18},
      {"CAST(x AS DECIMAL(10))", kAllOptions, "Expected , but instead found ) in SQL statement", 21},
      {"CAST(x AS CHAR(5 + 5))", kAllOptions, "Expected ) but instead found + in SQL statement", 18},
      {"CASE x THEN 1 END", kAllOptions, "Expected WHEN but instead found THEN in SQL statement", 8},
      {"CASE WHEN a 1 END", kAllOptions, "Expected THEN but instead found 1 in SQL statement", 13},
      {"CASE WHEN a THEN 1", kAllOptions, "Missing END in SQL statement", 19},
      {"CASE WHEN a THEN 1 ELSE 2 ELSE 3 END", kAllOptions,
       "Expected END but instead found ELSE in SQL statement", 27},
      {"T.Nome", kFilterOptions, "Invalid expression . found  in SQL statement", 2},
      {"T.*", qualified, "Invalid expression * found  in SQL statement", 3},
      {"T. 5", qualified, "Expected identifier but instead found 5 in SQL statement", 4},
      {"T.'x'", qualified, "Expected identifier but instead found 'x' in SQL statement", 3},
      {"?", kFilterOptions, "Invalid expression ? found  in SQL statement", 1},
      {")", kAllOptions, "Expected expression but instead found ) in SQL statement", 1},
      {"", kAllOptions, "Missing expression in SQL statement", 1},
      {"a = (1", kAllOptions, "Missing ) in SQL statement", 7},
  };
  for (const Case& c : cases) {
    auto outcome = ParseText(c.text, c.options, TParseContext::Sql);
    EXPECT_EQ(outcome.Error, c.message) << c.text;
    EXPECT_EQ(outcome.Line, 1) << c.text;
    EXPECT_EQ(outcome.Column, c.column) << c.text;
    // The code comes from the Sql context set up for the parser and is the same whatever the
    // message says.
    EXPECT_EQ(outcome.Code, 11949) << c.text;
  }
}

TEST(ExpressionPrimaries, SimpleCaseComparesACopyOfTheOperandForEachWhen) {
  auto outcome = ParseText("CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END", kAllOptions, TParseContext::Sql);
  ASSERT_TRUE(outcome.Tree) << outcome.Error;
  // CASE holds two lists, conditions and results, matched by index. The operand form is rewritten
  // into comparisons: WHEN 1 becomes x = 1. Both lists carry the header "CASE x" as their literal,
  // which is why it is printed twice.
  EXPECT_EQ(ExpTokensAsString(outcome.Tree.get()), "CASE(CASE x(x = 1,x = 2),CASE x('a','b',NULL))");
  const TExpToken& token = *outcome.Tree;
  EXPECT_EQ(token.TokenOperator, eoCASE);
  const TExpToken* conditions = token.GetArgumentExpToken(0);
  const TExpToken* results = token.GetArgumentExpToken(1);
  EXPECT_EQ(conditions->TokenOperator, eoCASEOPTION);
  EXPECT_EQ(results->TokenOperator, eoCASERESULT);
  ASSERT_EQ(conditions->ArgumentCount(), 2);
  // There is one result more than there are conditions; the extra one is the ELSE value. With no
  // ELSE in the text, the parser adds a NULL constant, so the last result is the one to use when
  // no condition holds.
  ASSERT_EQ(results->ArgumentCount(), 3);
  // The two comparisons must not share a node for x. With separate copies, each branch can be
  // changed or released without touching the other.
  EXPECT_NE(conditions->GetArgumentExpToken(0)->LeftExpToken(),
            conditions->GetArgumentExpToken(1)->LeftExpToken());
  EXPECT_EQ(conditions->GetArgumentExpToken(0)->TokenOperator, eoEQ);
  EXPECT_TRUE(results->GetArgumentExpToken(2)->IsNull);
  // Tokens made by CASE itself stand at CASE.
  for (const TExpToken* made : std::initializer_list<const TExpToken*>{&token, conditions, results,
                                                                       conditions->GetArgumentExpToken(1),
                                                                       results->GetArgumentExpToken(2)}) {
    EXPECT_EQ(made->Line, 1);
    EXPECT_EQ(made->Column, 1);
  }

  // Without an operand the WHEN expressions are stored as they are. END closes the primary, so + 1
  // applies to the result of the whole CASE and not to its ELSE branch.
  auto searched = ParseText("case when a > 1 then 1 else 0 end + 1", kAllOptions, TParseContext::Sql);
  EXPECT_EQ(ExpTokensAsString(searched.Tree.get()), "case(case when(a > 1),case when(1,0)) + 1");
}

TEST(ExpressionPrimaries, CastRecordsTheTargetType) {
  auto outcome = ParseText("CAST(x AS VARCHAR(20))", kAllOptions, TParseContext::Sql);
  ASSERT_TRUE(outcome.Tree) << outcome.Error;
  TExpToken& cast = *outcome.Tree;
  EXPECT_EQ(cast.TokenOperator, eoCAST);
  EXPECT_EQ(cast.DataType, dtString);
  // Argument 0 is the operand and the declared length follows it as argument 1. Parsing records
  // that length but leaves the final DataSize to a later step.
  EXPECT_EQ(Shape(&cast), "CAST{x;20}");
  cast.SetDataSize(21); // as the verifier sizes it
  // The size of 21 covers 20 characters and the terminator, yet the declared length 20 must be
  // printed again.
  EXPECT_EQ(ExpTokensAsString(&cast), "CAST(x,VARCHAR(20))");

  // A comma may stand in for AS. MONEY takes no length, so the operand is the only argument, and
  // the subtype is what tells it from a plain float.
  auto money = ParseText("CAST(a + 1, MONEY)", kAllOptions, TParseContext::Sql);
  EXPECT_EQ(money.Tree->SubType, stMoney);
  EXPECT_EQ(Shape(money.Tree.get()), "CAST{+{a;1}}");
}

TEST(ExpressionPrimaries, DataTypeNames) {
  struct Case {
    const char* text;
    uint8_t dataType;
    uint8_t subType;
    const char* arguments; // shapes of arguments 1 and 2
    const char* rest;
  };
  // Synonyms lead to the same type, and subtypes separate variants: CHAR and VARCHAR are both
  // dtString, but only CHAR has stFixedChar. IDENTITY after int is consumed as part of the type,
  // whereas NOT after VARCHAR(20) is left for the caller.
  const Case cases[] = {
      {"SMALLINT", dtSmallInt, 0, "", ""},
      {"WORD", dtWord, 0, "", ""},
      {"INTEGER", dtInteger, 0, "", ""},
      {"int IDENTITY", dtInteger, stAutoInc, "", ""},
      {"AUTOINC", dtInteger, stAutoInc, "", ""},
      {"LARGEINT", dtLargeInt, 0, "", ""},
      {"DECIMAL", dtBcd, 0, "", ""},
      {"NUMERIC(10, 2)", dtBcd, 0, "10 2", ""},
      {"FLOAT(8,4)", dtFloat, 0, "8 4", ""},
      {"MONEY", dtFloat, stMoney, "", ""},
      {"CHAR(5)", dtString, stFixedChar, "5", ""},
      {"CHARACTER(5)", dtString, stFixedChar, "5", ""},
      {"VARCHAR(20) NOT NULL", dtString, 0, "20", "NOT"},
      {"WIDECHAR(3)", dtString, stWideChar, "3", ""},
      {"GUID", dtString, stGuid, "", ""},
      {"BYTES(4)", dtBytes, 0, "4", ""},
      {"BINARY(4)", dtBytes, 0, "4", ""},
      {"VARBYTES(9)", dtVarBytes, 0, "9", ""},
      {"VARBINARY(9)", dtVarBytes, 0, "9", ""},
      {"DATE", dtDate, 0, "", ""},
      {"TIME", dtTime, 0, "", ""},
      {"TIMESTAMP", dtTimeStamp, 0, "", ""},
      {"BOOLEAN", dtBoolean, 0, "", ""},
      {"BOOL", dtBoolean, 0, "", ""},
      {"BIT", dtBoolean, 0, "", ""},
      {"BLOB", dtBlob, 0, "", ""},
      {"LONGVARBINARY", dtBlob, 0, "", ""},
      {"MEMO", dtBlob, stMemo, "", ""},
      {"LONGVARCHAR", dtBlob, stMemo, "", ""},
      {"GRAPHIC", dtBlob, stGraphic, "", ""},
  };
  for (const Case& c : cases) {
    TExpressionParser parser;
    test::SetUpParser(parser, TParseContext::Sql);
    parser.SetExpression(c.text, 1, 1);
    // ParseDataTypeExpression reads the current token, so the first one must be loaded beforehand.
    parser.NextToken();
    TExpToken column;
    ASSERT_TRUE(parser.ParseDataTypeExpression(column, kAllOptions, false)) << c.text;
    EXPECT_EQ(column.DataType, c.dataType) << c.text;
    EXPECT_EQ(column.SubType, c.subType) << c.text;
    std::string arguments;
    // Starts at 1 because slot 0 is kept for the operand of a CAST. A bare type name has no
    // operand, so that slot must be null, yet length and scale keep the same places as in a cast.
    for (int i = 1; i < column.ArgumentCount(); ++i)
      arguments += (i > 1 ? " " : "") + Shape(column.GetArgumentExpToken(i));
    EXPECT_EQ(arguments, c.arguments) << c.text;
    EXPECT_EQ(column.GetArgumentExpToken(0), nullptr) << c.text;
    EXPECT_EQ(parser.TokenLiteralString(), c.rest) << c.text;
  }

  TExpressionParser parser;
  parser.SetExpression("Nome VARCHAR(2)", 1, 1);
  parser.NextToken();
  TExpToken column;
  // With the last argument true, a word that is no type name makes the call return false instead
  // of raising an error. The parser stays on Nome and the token keeps its type of 0, so a caller
  // can go on to read the same word as a column name.
  EXPECT_FALSE(parser.ParseDataTypeExpression(column, kAllOptions, true));
  EXPECT_EQ(parser.TokenLiteralString(), "Nome");
  EXPECT_EQ(column.DataType, 0);
}

// Registers two functions with the engine for the length of a test: one with two parameters, one
// with none. The definitions live in DataEngine() and not in the parser, so parsers created inside
// ParseText find them without being told.
class CustomFunctions : public ::testing::Test {
protected:
  void SetUp() override {
    TFunctionDefinition discount;
    discount.FunctionName = "Desconto";
    discount.ResultType = dtFloat;
    discount.ResultSubType = stMoney;
    discount.ParamCount = 2;
    TFunctionDefinition now;
    now.FunctionName = "Agora";
    now.ResultType = dtTimeStamp;
    // Captures copies, because the two locals are gone once SetUp returns while the callback stays
    // registered.
    DataEngine().Hooks().SetGetCustomFunctionsCallback([discount, now] {
      return std::vector<TFunctionDefinition>{discount, now};
    });
    // Must follow the registration, since loading is what takes the definitions from the callback.
    DataEngine().Hooks().LoadFunctionDefinitions();
  }
  // Undoes both steps of SetUp; otherwise the engine would still know these names in later tests
  // of the same process, where Agora should read as an ordinary column.
  void TearDown() override {
    DataEngine().Hooks().FreeFunctionDefinitions();
    DataEngine().Hooks().SetGetCustomFunctionsCallback(nullptr);
  }
};

TEST_F(CustomFunctions, TakeExactlyTheirParameters) {
  // The name is found regardless of case, and the call can be an operand like a built-in function.
  // Printing keeps DESCONTO as typed, while the definition reports its registered spelling.
  auto call = ParseText("DESCONTO(Preco, 10 + 1) > 5", kFilterOptions, TParseContext::Filter);
  ASSERT_TRUE(call.Tree) << call.Error;
  const TExpToken* function = call.Tree->LeftExpToken();
  EXPECT_EQ(function->TokenType, etFUNC);
  EXPECT_EQ(function->TokenOperator, eoCUSTOMFUNC);
  EXPECT_EQ(function->DataType, dtFloat);
  EXPECT_EQ(function->SubType, stMoney);
  // Follows from the declared result type: a dtFloat takes 8 bytes, so the size is already known
  // at parse time.
  EXPECT_EQ(function->DataSize(), 8);
  ASSERT_NE(function->FunctionDefinition, nullptr);
  EXPECT_EQ(function->FunctionDefinition->FunctionName, "Desconto");
  EXPECT_EQ(ExpTokensAsString(call.Tree.get()), "DESCONTO(Preco,10 + 1) > 5");

  auto now = ParseText("agora()", kFilterOptions, TParseContext::Filter);
  EXPECT_EQ(ExpTokensAsString(now.Tree.get()), "agora()");
  EXPECT_EQ(now.Tree->DataSize(), 8);

  // The declared count decides which separator must come next. With two parameters, a comma is
  // required after the first argument and a closing parenthesis after the second, so both too few
  // and too many arguments fail at the exact token.
  EXPECT_EQ(ParseText("Desconto(1)", kFilterOptions, TParseContext::Filter).Error,
            "Expected , but instead found ) in filter expression");
  EXPECT_EQ(ParseText("Desconto(1, 2, 3)", kFilterOptions, TParseContext::Filter).Error,
            "Expected ) but instead found , in filter expression");
  // Unlike PI or CURRENT_DATE, a custom function needs its parentheses even when it takes no
  // parameters.
  EXPECT_EQ(ParseText("Agora", kFilterOptions, TParseContext::Filter).Error,
            "Missing ( in filter expression");
  // A bracketed name is always a column.
  EXPECT_EQ(ParseText("[Agora]", kFilterOptions, TParseContext::Filter).Tree->TokenType, etFIELD);
}

// Receives a call for a placeholder as the parser meets it. The stored pointers refer to tokens
// inside the parsed tree and do not own them, so they may be used only while that tree is alive.
class CollectingStatement : public TExpParserOwner {
public:
  void AddConstantParameter(TExpToken& placeholder) override { Parameters.push_back(&placeholder); }
  std::vector<TExpToken*> Parameters;
};

TEST(ExpressionPrimaries, PlaceholdersAreHandedToTheStatementInOrder) {
  CollectingStatement statement;
  auto outcome = ParseText("a = ? AND UPPER(?) = b", kAllOptions, TParseContext::Sql, &statement);
  ASSERT_TRUE(outcome.Tree) << outcome.Error;
  ASSERT_EQ(statement.Parameters.size(), 2u);
  // Compares addresses, not contents: the statement must get the very nodes of the tree, so that a
  // value set through its list is seen by the expression. The first ? is the right side of the
  // comparison under the left branch of AND.
  EXPECT_EQ(statement.Parameters[0], outcome.Tree->LeftExpToken()->RightExpToken());
  // The second ? sits deeper, as argument 0 of UPPER, which shows that placeholders within
  // function arguments are reported too and that the list follows their order in the text.
  EXPECT_EQ(statement.Parameters[1], outcome.Tree->RightExpToken()->LeftExpToken()->GetArgumentExpToken(0));
  EXPECT_EQ(statement.Parameters[1]->TokenLiteral, "?");
}

} // namespace expression_primaries_test
} // namespace qorvan
