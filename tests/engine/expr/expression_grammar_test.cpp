/*
 * Runs expression text through the parser and checks the resulting trees, token kinds, positions
 * and error messages. Table-driven helpers hand each text to ParseText with a set of options and a
 * context; the options decide which constructs are accepted, and the context decides how errors
 * are worded and numbered. Sub-selects need an owner that can build them, so a fake statement
 * stands in for one and records what the parser passes to it. The last test pins down how deep a
 * tree may get before the parser refuses it.
 */
#include "engine/runtime/data_types.h"
#include "tests/engine/expr/parse_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qorvan {
namespace expression_grammar_test {

using test::kAllOptions;
using test::kFilterOptions;
using test::ParseText;
using test::Shape;
using test::TParseContext;

// Printed text drops parentheses, so grouping shows only in shape, written as
// literal{child;child}. There "(a OR b) AND NOT c" gives AND{OR{a;b};NOT{c}} although it prints as
// "a OR b AND NOT c". The member rest is the token at which parsing stopped, empty when all the
// text was used.
struct TreeCase {
  const char* text;
  const char* printed; // ExpTokensAsString of the tree
  const char* shape;
  const char* rest = "";
};

// A parse error ends the whole table, since ASSERT_EQ returns from this function; a wrong tree is
// reported and the next case still runs.
void ExpectTrees(const std::vector<TreeCase>& cases, TParseOptions options, TParseContext context) {
  for (const TreeCase& c : cases) {
    auto outcome = ParseText(c.text, options, context);
    ASSERT_EQ(outcome.Error, "") << c.text;
    EXPECT_EQ(ExpTokensAsString(outcome.Tree.get()), c.printed) << c.text;
    EXPECT_EQ(Shape(outcome.Tree.get()), c.shape) << c.text;
    EXPECT_EQ(outcome.Rest, c.rest) << c.text;
  }
}

TEST(ExpressionGrammar, OperatorsPrecedenceAndPrintBack) {
  // Equal levels group to the left: 1 - 2 - 3 is (1 - 2) - 3, and MOD shares its level with /.
  // Comparisons do not chain, so a = b = c stops at the second =. The first AND after BETWEEN
  // belongs to it, and only a later one joins conditions. ESCAPE takes a single operand, which
  // leaves "|" unread in the || case. Operators keep their spelling from the source, double spaces
  // included, and a unary literal contains its operand, hence -5{5}.
  ExpectTrees(
      {
          {"a OR b OR c", "a OR b OR c", "OR{OR{a;b};c}"},
          {"a AND b OR c", "a AND b OR c", "OR{AND{a;b};c}"},
          {"a or b and c", "a or b and c", "or{a;and{b;c}}"},
          {"NOT a = b", "NOT a = b", "NOT{={a;b}}"},
          {"(a OR b) AND NOT c", "a OR b AND NOT c", "AND{OR{a;b};NOT{c}}"},
          {"1 + 2 * 3", "1 + 2 * 3", "+{1;*{2;3}}"},
          {"1 - 2 - 3", "1 - 2 - 3", "-{-{1;2};3}"},
          {"'x' || 'y'", "'x' | 'y'", "|{'x';'y'}"},
          {"'x' | /* gap */ | 'y'", "'x' | 'y'", "|{'x';'y'}"},
          {"a MOD 3 / 2", "a MOD 3 / 2", "/{MOD{a;3};2}"},
          {"-5 + - x", "-5 + -x", "+{-5{5};-x{x}}"},
          {"a - -5", "a - -5", "-{a;-5{5}}"},
          {"a <> b", "a <> b", "<>{a;b}"},
          {"a < > b", "a < > b", "< >{a;b}"},
          {"a >< b", "a >< b", "><{a;b}"},
          {"a <= b", "a <= b", "<={a;b}"},
          {"a >= b", "a >= b", ">={a;b}"},
          {"a < b", "a < b", "<{a;b}"},
          {"a > -b", "a > -b", ">{a;-b{b}}"},
          {"a = b = c", "a = b", "={a;b}", "="},
          {"x IN (1,2, 3)", "x IN (1 , 2 , 3)", "IN{x;1;2;3}"},
          {"x NOT IN (1, 2)", "x NOT IN (1 , 2)", "NOT IN{x;1;2}"},
          {"x LIKE 'a%' ESCAPE '\\'", "x LIKE 'a%' '\\'", "LIKE{x;'a%';'\\'}"},
          {"x LIKE 'a%' ESCAPE '\\' || 'x'", "x LIKE 'a%' '\\'", "LIKE{x;'a%';'\\'}", "|"},
          {"x NOT  LIKE 'a' + 'b'", "x NOT  LIKE 'a' + 'b'", "NOT  LIKE{x;+{'a';'b'}}"},
          {"x BETWEEN 1 AND 9", "x BETWEEN 1 AND 9", "BETWEEN{x;1;9}"},
          {"x NOT BETWEEN 1 AND 9 AND y", "x NOT BETWEEN 1 AND 9 AND y", "AND{NOT BETWEEN{x;1;9};y}"},
          {"Name IS NULL", "Name IS NULL ", "IS NULL{Name;}"},
          {"Name IS  not NULL OR x", "Name IS  not NULL  OR x", "OR{IS  not NULL{Name;};x}"},
      },
      kFilterOptions, TParseContext::Filter);
}

TEST(ExpressionGrammar, TokenKindsOperatorsAndParseTypes) {
  struct Case {
    const char* text;
    TExpTokenType type;
    TExpOperator op;
    uint8_t dataType;
  };
  // Conditions are dtBoolean. Arithmetic takes the type of its left operand: 1 + a is dtInteger,
  // while a * 2 stays dtUnknown because the field a has no type yet. A sign takes the type of its
  // operand. IS NULL and IS NOT NULL become plain eoEQ and eoNE, so the operator alone does not
  // tell them from = and <>.
  const Case cases[] = {
      {"a OR b", etBINARY, eoOR, dtBoolean},
      {"a AND b", etBINARY, eoAND, dtBoolean},
      {"NOT a", etUNARY, eoNOT, dtBoolean},
      {"a <> b", etBINARY, eoNE, dtBoolean},
      {"a >< b", etBINARY, eoNE, dtBoolean},
      {"a IS NULL", etBINARY, eoEQ, dtBoolean},
      {"a IS NOT NULL", etBINARY, eoNE, dtBoolean},
      {"a LIKE b", etEXTBINARY, eoLIKE, dtBoolean},
      {"a NOT LIKE b", etEXTBINARY, eoNOTLIKE, dtBoolean},
      {"a BETWEEN b AND c", etEXTBINARY, eoBETWEEN, dtBoolean},
      {"a NOT BETWEEN b AND c", etEXTBINARY, eoNOTBETWEEN, dtBoolean},
      {"a IN (b)", etEXTBINARY, eoIN, dtBoolean},
      {"a NOT IN (b)", etEXTBINARY, eoNOTIN, dtBoolean},
      {"1 + a", etBINARY, eoADD, dtInteger},
      {"'a' || b", etBINARY, eoADD, dtString},
      {"1.5 - a", etBINARY, eoSUB, dtFloat},
      {"a * 2", etBINARY, eoMUL, dtUnknown},
      {"2 / a", etBINARY, eoDIV, dtInteger},
      {"2 mod a", etBINARY, eoMOD, dtInteger},
      {"-2", etUNARY, eoMINUS, dtInteger},
      {"+'a'", etUNARY, eoPLUS, dtString},
  };
  for (const Case& c : cases) {
    auto outcome = ParseText(c.text, kFilterOptions, TParseContext::Filter);
    ASSERT_TRUE(outcome.Tree) << c.text << ": " << outcome.Error;
    EXPECT_EQ(outcome.Tree->TokenType, c.type) << c.text;
    EXPECT_EQ(outcome.Tree->TokenOperator, c.op) << c.text;
    EXPECT_EQ(outcome.Tree->DataType, c.dataType) << c.text;
  }
  // What marks the IS NULL form is its right operand: a constant with IsNull set, an empty literal
  // and data type 0.
  auto isNull = ParseText("a IS NULL", kFilterOptions, TParseContext::Filter);
  const TExpToken* null = isNull.Tree->RightExpToken();
  EXPECT_EQ(null->TokenType, etCONST);
  EXPECT_TRUE(null->IsNull);
  EXPECT_EQ(null->TokenLiteral, "");
  EXPECT_EQ(null->DataType, 0);
}

TEST(ExpressionGrammar, TokensCarryTheirPositions) {
  // Columns count from 1 and start again after the line break. In the first line a, =, 1 and AND
  // begin at 1, 3, 5 and 7; in the second, b is at 3 after two spaces and IN at 5. An operator
  // carries its own position, not that of its first operand.
  auto outcome = ParseText("a = 1 AND\n  b IN (2)", kFilterOptions, TParseContext::Filter);
  ASSERT_TRUE(outcome.Tree);
  const TExpToken* andToken = outcome.Tree.get();
  EXPECT_EQ(andToken->Line, 1);
  EXPECT_EQ(andToken->Column, 7);
  const TExpToken* in = andToken->RightExpToken();
  EXPECT_EQ(in->Line, 2);
  EXPECT_EQ(in->Column, 5);
  EXPECT_EQ(in->GetArgumentExpToken(0)->Column, 3);
  EXPECT_EQ(in->UpperExpToken(), andToken);
}

// The options are set per case, so the same predicate can be accepted in one table and refused
// here. Line and column name the place the error must point at.
struct ErrorCase {
  const char* text;
  TParseOptions options;
  const char* message;
  int line;
  int column;
};

void ExpectErrors(const std::vector<ErrorCase>& cases, TParseContext context) {
  for (const ErrorCase& c : cases) {
    auto outcome = ParseText(c.text, c.options, context);
    EXPECT_EQ(outcome.Error, c.message) << c.text;
    EXPECT_EQ(outcome.Line, c.line) << c.text;
    EXPECT_EQ(outcome.Column, c.column) << c.text;
    // The error code follows the context, not the kind of mistake: 10051 for filters, 11949 for
    // SQL.
    EXPECT_EQ(outcome.Code, context == TParseContext::Filter ? 10051 : 11949) << c.text;
    EXPECT_EQ(outcome.Tree, nullptr) << c.text;
  }
}

TEST(ExpressionGrammar, FilterErrors) {
  // With no options set, predicates such as LIKE, IN and IS NULL are refused, though the trees
  // above accept them under kFilterOptions.
  const TParseOptions none;
  const TParseOptions allFields{pmAllowAllFields, pmAllowExtPredicates};
  ExpectErrors(
      {
          {"Name IN (SELECT x FROM t)", kFilterOptions,
           "Invalid expression SELECT found  in filter expression", 1, 10},
          {"a LIKE 'x'", none, "Invalid expression LIKE found  in filter expression", 1, 3},
          {"a BETWEEN 1 AND 2", none, "Invalid expression BETWEEN found  in filter expression", 1, 3},
          {"a IN (1)", none, "Invalid expression IN found  in filter expression", 1, 3},
          {"a NOT  BETWEEN 1 AND 2", none, "Invalid expression NOT  BETWEEN found  in filter expression", 1,
           3},
          {"a NOT LIKE 'x'", none, "Invalid expression NOT LIKE found  in filter expression", 1, 3},
          {"a NOT IN (1)", none, "Invalid expression NOT IN found  in filter expression", 1, 3},
          {"a IS NULL", none, "Invalid expression IS NULL found  in filter expression", 1, 3},
          {"a IS NOT NULL", none, "Invalid expression IS NOT NULL found  in filter expression", 1, 3},
          {"a IS 5", kFilterOptions, "Expected NULL or NOT but instead found 5 in filter expression", 1, 6},
          {"a IS NOT 5", kFilterOptions, "Expected NULL but instead found 5 in filter expression", 1, 10},
          {"a IS", kFilterOptions, "Missing NULL or NOT in filter expression", 1, 5},
          {"a NOT 5", kFilterOptions, "Expected expression but instead found 5 in filter expression", 1, 7},
          {"a BETWEEN 1 OR 2", kFilterOptions, "Expected AND but instead found OR in filter expression", 1,
           13},
          {"a IN (1, 2", kFilterOptions, "Missing ) in filter expression", 1, 11},
          {"a IN 1", kFilterOptions, "Expected ( but instead found 1 in filter expression", 1, 6},
          {"a IN ()", kFilterOptions, "Expected expression but instead found ) in filter expression", 1, 7},
          {"* + 1", allFields, "Invalid expression * + found  in filter expression", 1, 1},
          {"* LIKE 'a'", allFields, "Invalid expression * LIKE found  in filter expression", 1, 1},
          {"-*", allFields, "Invalid expression * found  in filter expression", 1, 2},
          {"a = *", allFields, "Invalid expression * found  in filter expression", 1, 5},
          {"'x' | 'y'", kFilterOptions, "Expected | but instead found 'y' in filter expression", 1, 7},
          {"a +", kFilterOptions, "Missing expression in filter expression", 1, 4},
          {"a AND", kFilterOptions, "Missing expression in filter expression", 1, 6},
          {"- -5", kFilterOptions, "Expected expression but instead found - in filter expression", 1, 3},
          {"a = 1 AND\n  b IN (1,\n 2", kFilterOptions, "Missing ) in filter expression", 3, 3},
          {"a = 1 AND\r\n  b = 'x", kFilterOptions, "Expected ' but instead found ' in filter expression", 2,
           7},
      },
      TParseContext::Filter);
}

TEST(ExpressionGrammar, AllFieldsSymbolStandsOnlyAlone) {
  // This option admits * as a field; parsing the same text with empty options must fail.
  const TParseOptions allFields{pmAllowAllFields};
  auto alone = ParseText("*", allFields, TParseContext::Sql);
  ASSERT_TRUE(alone.Tree);
  EXPECT_EQ(alone.Tree->TokenType, etFIELD);
  EXPECT_EQ(alone.Tree->FieldName, "*");
  EXPECT_EQ(ParseText("*", TParseOptions{}, TParseContext::Sql).Error,
            "Invalid expression * found  in SQL statement");
}

// A statement's side of the parser: collects placeholders and builds sub-selects.
class FakeStatement : public TExpParserOwner {
public:
  // Outer is noted at creation and ContextWhileParsed during parsing, so the test can check both
  // moments separately.
  struct Query : TExpObject {
    TExpObject* Outer = nullptr;
    TExpObject* ContextWhileParsed = nullptr;
  };

  void AddConstantParameter(TExpToken& placeholder) override { Parameters.push_back(&placeholder); }
  // The query stays owned by this object and the parser gets a bare pointer. Holding unique_ptr
  // elements keeps that address valid when the vector grows, which tokens rely on through
  // SourceObject.
  TExpObject* CreateSubQuery(TExpObject* outerQuery) override {
    SubQueries.push_back(std::make_unique<Query>());
    SubQueries.back()->Outer = outerQuery;
    return SubQueries.back().get();
  }
  // Reads up to the closing parenthesis, failing on the word FAIL.
  std::string ParseSubQuery(TExpObject* subQuery, TExpressionParser& parser,
                            TExpObject* outerQuery) override {
    // The cast holds because the parser passes back the object that CreateSubQuery returned, and
    // that is a Query.
    auto* query = static_cast<Query*>(subQuery);
    query->ContextWhileParsed = parser.ObjectContext;
    EXPECT_EQ(query->Outer, outerQuery);
    parser.MarkStatement();
    // Stops on the closing parenthesis without consuming it, leaving it for the parser to check.
    // The test for tkEnd keeps the loop from running forever when the parenthesis is absent.
    // Nested parentheses are not counted, so the sub-select text must contain none.
    while (!parser.CheckToken(')') && !parser.CheckToken(TExpressionParser::tkEnd)) {
      if (parser.CheckTokenSymbol("FAIL"))
        parser.InvalidExpressionError();
      parser.NextToken();
    }
    return parser.StatementAsString(); // up to the token before the closing parenthesis
  }

  std::vector<TExpToken*> Parameters;
  std::vector<std::unique_ptr<Query>> SubQueries;
};

TEST(ExpressionGrammar, InSubSelectGoesThroughTheStatement) {
  FakeStatement statement;
  FakeStatement::Query outer;
  TExpressionParser parser(&statement);
  test::SetUpParser(parser, TParseContext::Sql);
  parser.ObjectContext = &outer;
  parser.SetExpression("Codigo NOT IN (SELECT Codigo FROM Itens) AND x", 1, 1);
  // Loads the first token; ParseExpression1 starts from the current token and does not fetch one
  // itself.
  parser.NextToken();
  auto tree = parser.ParseExpression1(test::kAllOptions);
  // The text returned by ParseSubQuery becomes the literal of the second argument, which is why it
  // prints without its parentheses.
  EXPECT_EQ(ExpTokensAsString(tree.get()), "Codigo NOT IN SELECT Codigo FROM Itens AND x");
  const TExpToken* in = tree->LeftExpToken();
  EXPECT_EQ(in->TokenOperator, eoNOTSUBIN);
  ASSERT_EQ(statement.SubQueries.size(), 1u);
  const TExpToken* sub = in->GetArgumentExpToken(1);
  EXPECT_EQ(sub->TokenType, etFIELD);
  EXPECT_EQ(sub->SourceObject, statement.SubQueries[0].get());
  // While the sub-select is read, ObjectContext is the inner query; afterwards it is the outer one
  // again, and the NOT IN token itself belongs to the outer query.
  EXPECT_EQ(statement.SubQueries[0]->ContextWhileParsed, statement.SubQueries[0].get());
  EXPECT_EQ(statement.SubQueries[0]->Outer, &outer);
  EXPECT_EQ(parser.ObjectContext, &outer);
  EXPECT_EQ(in->SourceObject, &outer);

  // Uses the same parser again, so a context left on the inner query by the exception would show
  // up in the check below.
  parser.SetExpression("a IN (SELECT FAIL)", 1, 1);
  parser.NextToken();
  try {
    parser.ParseExpression1(test::kAllOptions);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Invalid expression FAIL found  in SQL statement");
  }
  EXPECT_EQ(parser.ObjectContext, &outer); // restored after the failed sub-select

  // All options are on here, so the refusal comes from the owner used by ParseText and not from a
  // missing option.
  auto plain = ParseText("a IN (SELECT b)", test::kAllOptions, TParseContext::Sql);
  EXPECT_EQ(plain.Error, "Invalid expression SELECT found  in SQL statement"); // owner without sub-selects
}

TEST(ExpressionGrammar, DeepNestingIsRefusedWithAParseError) {
  // Column 257 in the expected error means that 256 opening parentheses were accepted and the next
  // one was refused.
  std::string nested = std::string(300, '(') + "1" + std::string(300, ')');
  auto tooDeep = ParseText(nested, kFilterOptions, TParseContext::Filter);
  EXPECT_EQ(tooDeep.Error, "Invalid expression ( found  in filter expression");
  EXPECT_EQ(tooDeep.Column, 257);

  // Nested calls count toward the depth limit as well, so parentheses are not the only way to
  // reach it.
  std::string calls;
  for (int i = 0; i < 300; ++i)
    calls += "UPPER(";
  calls += "a" + std::string(300, ')');
  EXPECT_EQ(ParseText(calls, kFilterOptions, TParseContext::Filter).Error,
            "Invalid expression UPPER found  in filter expression");

  // A nesting of 200 is still within the limit, which guards against setting it too low.
  std::string allowed = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(ParseText(allowed, kFilterOptions, TParseContext::Filter).Error, "");

  std::string chain = "a";
  for (int i = 0; i < 5000; ++i)
    chain += " OR a";
  auto tall = ParseText(chain, kFilterOptions, TParseContext::Filter);
  EXPECT_EQ(tall.Error, "Invalid expression a found  in filter expression");
  EXPECT_EQ(tall.Line, 1);
  EXPECT_EQ(tall.Column, 1);

  // The list holds the 5000 values 0 to 4999 side by side. They add width, not height, so together
  // with 1000 ORs the tree must still be accepted; counting arguments as levels would make this
  // fail.
  std::string longList = "a IN (0";
  for (int i = 1; i < 5000; ++i)
    longList += "," + std::to_string(i);
  longList += ")";
  for (int i = 0; i < 1000; ++i)
    longList += " OR a";
  EXPECT_EQ(ParseText(longList, kFilterOptions, TParseContext::Filter).Error, "");
}

} // namespace expression_grammar_test
} // namespace qorvan
