/*
 * Drives the tokenizer of TExpressionParser directly: SetExpression supplies the text with its
 * starting line and column, and NextToken then steps through it until tkEnd. LexAll and Describe
 * flatten a token stream into one string so that it can be compared with a table entry, while
 * LexUntilError does the same for texts that must fail. The remaining tests call the parser by
 * hand, because they check state that depends on the current token: marks, saved spans, positions
 * and the error helpers.
 */
#include "engine/expr/expression_parser.h"
#include "engine/runtime/engine_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorvan {
namespace expression_lexer_test {

struct Lexed {
  int code;
  std::string literal;
  std::string value;
};

std::vector<Lexed> LexAll(const std::string& text) {
  TExpressionParser parser;
  parser.SetExpression(text, 1, 1);
  std::vector<Lexed> tokens;
  while (parser.NextToken() != TExpressionParser::tkEnd)
    tokens.push_back({parser.Token(), parser.TokenLiteralString(), parser.TokenAsString()});
  return tokens;
}

// Writes a token as code:literal=value followed by a space, so expected strings end in a blank.
// "2-1" becomes "6:2=2 45:-=- 6:1=1 ". Single-character symbols use their character code as token
// code, here 45 for the minus.
std::string Describe(const std::vector<Lexed>& tokens) {
  std::string text;
  for (const Lexed& t : tokens)
    text += std::to_string(t.code) + ":" + t.literal + "=" + t.value + " ";
  return text;
}

TEST(ExpressionLexer, TokenCodesLiteralsAndValues) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  // A sign belongs to a number only after its exponent letter: "1e+5" is one token, but "1e5-2" is
  // three. "1.2.3" also passes as one token here and is refused only when the parser converts it.
  // Two-character operators arrive as two tokens, and comments yield none.
  const Case cases[] = {
      {"'It''s'", "3:'It''s'=It's "},
      {"[Order Date] \"Order Date\"", "2:[Order Date]=Order Date 4:\"Order Date\"=Order Date "},
      {"\"a\"\"b\"", "4:\"a\"\"b\"=a\"b "},
      {"#65 # #", "5:#65=#65 5:#=# 5:#=# "},
      {"12abc .5 1e+5 1E5 12.5 1.2.3",
       "6:12=12 1:abc=abc 7:.5=.5 7:1e+5=1e+5 7:1E5=1E5 7:12.5=12.5 7:1.2.3=1.2.3 "},
      {"2-1 1e5-2", "6:2=2 45:-=- 6:1=1 7:1e5=1e5 45:-=- 6:2=2 "},
      {".5.5 .x", "7:.5=.5 7:.5=.5 46:.=. 1:x=x "},
      {"Nome_1$@! x", "1:Nome_1$@!=Nome_1$@! 1:x=x "},
      {"a<>b||c", "1:a=a 60:<=< 62:>=> 1:b=b 124:|=| 124:|=| 1:c=c "},
      {"\xE7\xE3o ?", "1:\xE7\xE3o=\xE7\xE3o 63:?=? "},
      {"a -- comment", "1:a=a "},
      {"a /* one\n two */ b", "1:a=a 1:b=b "},
      {"a/**/b", "1:a=a 1:b=b "},
      {"''", "3:''= "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Describe(LexAll(c.text)), c.tokens) << c.text;
}

TEST(ExpressionLexer, KeywordsAreOnlyPlainIdentifiers) {
  TExpressionParser parser;
  // Quoting decides what a word may be. Plain, bracketed and double-quoted forms count as symbols,
  // but only the plain one matches a keyword, in either case. The single-quoted form is a string
  // and answers to CheckTokenString instead.
  parser.SetExpression("and [AND] \"and\" 'and'", 1, 1);
  parser.NextToken();
  EXPECT_TRUE(parser.CheckTokenSymbol("AND"));
  EXPECT_TRUE(parser.TokenIsSymbol());
  parser.NextToken();
  EXPECT_FALSE(parser.CheckTokenSymbol("AND"));
  EXPECT_TRUE(parser.TokenIsSymbol());
  parser.NextToken();
  EXPECT_FALSE(parser.CheckTokenSymbol("AND"));
  EXPECT_TRUE(parser.TokenIsSymbol());
  parser.NextToken();
  EXPECT_FALSE(parser.CheckTokenSymbol("AND"));
  EXPECT_TRUE(parser.CheckTokenString("AND"));
  EXPECT_FALSE(parser.TokenIsSymbol());
}

TEST(ExpressionLexer, LinesAndColumnsHonourOffsetsAndLineEnds) {
  TExpressionParser parser;
  parser.SetExpression("ab\ncd\r\nef\rgh  ij", 10, 5);
  std::vector<std::pair<int, int>> positions;
  while (parser.NextToken() != TExpressionParser::tkEnd)
    positions.emplace_back(parser.CurLine(), parser.CurColumn());
  // The starting column shifts the first line only, so "cd" is back at column 1. A lone \n, a \r\n
  // pair and a lone \r each advance the line by one.
  const std::vector<std::pair<int, int>> expected = {{10, 5}, {11, 1}, {12, 1}, {13, 1}, {13, 5}};
  EXPECT_EQ(positions, expected);
}

TEST(ExpressionLexer, MarksCutTextsUpToThePreviousToken) {
  TExpressionParser parser;
  parser.SetExpression("a =\r\n b", 1, 1);
  parser.NextToken();
  parser.MarkStatement();
  parser.MarkExpression();
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.TokenLiteralString(), "b");
  // The cut ends before the current token, so "b" is missing until the parser has moved past it.
  EXPECT_EQ(parser.StatementAsString(), "a =");
  parser.NextToken();
  EXPECT_EQ(parser.StatementAsString(), "a =\r\n b");
  EXPECT_EQ(parser.ExpressionAsString(), "a = b");
}

TEST(ExpressionLexer, SaveMarkSpansToTheCurrentToken) {
  TExpressionParser parser;
  parser.SetExpression("x  NOT   LIKE y", 1, 1);
  parser.NextToken();
  parser.NextToken();
  parser.MarkSaveToken();
  parser.NextToken();
  // Unlike the marks above, a saved span includes the current token, with its inner blanks
  // untouched. The new token takes its position from the start of the span: NOT begins at column
  // 4.
  EXPECT_EQ(parser.SaveTokenLiteralString(), "NOT   LIKE");
  auto token = parser.GetNewExpToken();
  EXPECT_EQ(token->TokenLiteral, "NOT   LIKE");
  EXPECT_EQ(token->Line, 1);
  EXPECT_EQ(token->Column, 4);
}

struct LexError {
  std::string message;
  int line;
  int column;
};

LexError LexUntilError(const std::string& text) {
  TExpressionParser parser;
  parser.ErrorCode = 10051;
  parser.ErrorTableName = "Produtos";
  parser.ErrorContext = "filter expression";
  parser.SetExpression(text, 1, 1);
  try {
    while (parser.NextToken() != TExpressionParser::tkEnd) {
    }
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 10051);
    EXPECT_EQ(e.ErrorTableName(), "Produtos");
    return {e.ErrorMessage(), e.ErrorLine(), e.ErrorColumn()};
  }
  return {"no error", 0, 0};
}

TEST(ExpressionLexer, UnterminatedTokensRaiseTheExpectedTokenError) {
  struct Case {
    const char* text;
    const char* message;
    int line;
    int column;
  };
  const Case cases[] = {
      {"x = 'abc", "Expected ' but instead found 'ab in filter expression", 1, 5},
      {"x = 'abc\ny'", "Expected ' but instead found 'ab in filter expression", 1, 5},
      {"\"abc", "Expected \" but instead found \"ab in filter expression", 1, 1},
      {"[abc", "Expected ] but instead found [ab in filter expression", 1, 1},
      {"a /* never closed", "Expected / but instead found a /* never closed in filter expression", 1, 1},
      {"/* x *", "Expected / but instead found /* x  in filter expression", 1, 1},
      {"a = 1 AND\n  b /* x\r\n y", "Expected / but instead found b /* x\r\n y in filter expression", 2, 3},
  };
  for (const Case& c : cases) {
    const LexError error = LexUntilError(c.text);
    EXPECT_EQ(error.message, c.message) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
  }
}

TEST(ExpressionLexer, ErrorFormsForMissingAndFoundTokens) {
  TExpressionParser parser;
  parser.ErrorCode = 11949;
  parser.ErrorContext = "SQL statement";
  parser.SetExpression("a b", 1, 1);
  parser.NextToken();
  try {
    parser.ErrorIfNotToken('(');
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Expected ( but instead found a in SQL statement");
    EXPECT_STREQ(e.what(),
                 "QORVAN Engine Error # 11949 SQL parsing error - Expected ( but instead found a in SQL "
                 "statement at line 1, column 1");
  }
  // Two steps pass "b" and reach the end. With no token left to quote, the message changes from
  // Expected to Missing, and the column is one past the three characters of "a b".
  parser.NextToken();
  parser.NextToken();
  try {
    parser.ErrorIfNotSkipToken(')');
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Missing ) in SQL statement");
    EXPECT_EQ(e.ErrorColumn(), 4);
  }
  try {
    parser.ExpectedExpressionError("expression");
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Missing expression in SQL statement");
  }
}

} // namespace expression_lexer_test
} // namespace qorvan
