/*
 * Checks how import text is cut into tokens and how a failure reports its place. A parser gets its
 * delimiter and text first, then NextToken moves it forward, and the token queries and error
 * methods work on the token read last. Line counting is shared with the caller, who has to call
 * IncLine after a line feed. Failures arrive as EQORVANEngineError, carrying the code, names and
 * context set on the parser beforehand.
 */
#include "engine/expr/import_parser.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvan {
namespace import_parser_test {

// Pairs a token code with its text. Plain values have code 1, single-quoted ones 3, double-quoted
// ones 4 and the end 0, while delimiters and line ends use their own character as the code.
struct Token {
  uint8_t code;
  std::string value;
  // Lets EXPECT_EQ compare whole token vectors.
  bool operator==(const Token&) const = default;
};

// GoogleTest prints tokens through this operator when a comparison fails. The cast is needed
// because a uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << int(t.code) << ":[" << t.value << "]";
}

// Reads every token of the text up to the end, consuming line ends as the importer does.
std::vector<Token> Lex(const std::string& text, char delimiter) {
  TImportParser parser;
  parser.FieldDelimiter = delimiter;
  parser.SetExpression(text.c_str());
  std::vector<Token> tokens;
  for (;;) {
    const uint8_t code = parser.NextToken();
    // The end token is stored before the loop leaves, so each expected list closes with {0, ""}.
    tokens.push_back({code, parser.TokenAsString()});
    if (code == TImportParser::tkEnd)
      return tokens;
    if (code == '\n')
      parser.IncLine();
  }
}

TEST(ImportParser, SplitsLinesIntoTokens) {
  // Carriage return and line feed are separate tokens. The delimiter decides what a blank means:
  // with a comma, "c d" is one value, but with a space delimiter "a  b" gives two values and no
  // delimiter token between them. Two commas in a row yield two delimiter tokens and no empty
  // value, so an empty field has to be recognised from the sequence.
  struct Case {
    const char* name;
    std::string text;
    char delimiter;
    std::vector<Token> tokens;
  } cases[] = {
      {"quoted value keeps its delimiter",
       "a,'b,c'\r\n",
       ',',
       {{1, "a"}, {',', ","}, {3, "b,c"}, {'\r', "\r"}, {'\n', "\n"}, {0, ""}}},
      {"doubled quotes inside quotes",
       R"("say ""hi""",'it''s')",
       ',',
       {{4, "say \"hi\""}, {',', ","}, {3, "it's"}, {0, ""}}},
      {"empty quoted values", R"('',"")", ',', {{3, ""}, {',', ","}, {4, ""}, {0, ""}}},
      {"two delimiters in a row", "1,,3", ',', {{1, "1"}, {',', ","}, {',', ","}, {1, "3"}, {0, ""}}},
      {"leading blanks skipped, trailing kept",
       "  ab ,c d",
       ',',
       {{1, "ab "}, {',', ","}, {1, "c d"}, {0, ""}}},
      {"plain value undoubles both quotes", R"(it''s ""x"")", ',', {{1, R"(it's "x")"}, {0, ""}}},
      {"tab delimiter", "a\tb c\n", '\t', {{1, "a"}, {'\t', "\t"}, {1, "b c"}, {'\n', "\n"}, {0, ""}}},
      {"space delimiter is skipped as a blank", "a  b", ' ', {{1, "a"}, {1, "b"}, {0, ""}}},
      {"lone line feed and carriage return",
       "x\ny\r",
       ';',
       {{1, "x"}, {'\n', "\n"}, {1, "y"}, {'\r', "\r"}, {0, ""}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lex(c.text, c.delimiter), c.tokens) << c.name;
}

TEST(ImportParser, LiteralKeepsQuotesAndChecksIgnoreCase) {
  // The literal is split after \xF3 because a hex escape takes in all hex digits that follow, and
  // the d of "digo" is one. The literals below are split for the same reason.
  const std::string text = "Nome,'C\xF3"
                           "digo' ,\"x\"";
  TImportParser parser;
  parser.SetExpression(text.c_str());
  ASSERT_EQ(parser.NextToken(), TImportParser::tkValue);
  // CheckTokenSymbol accepts unquoted values and CheckTokenString quoted ones, both ignoring case.
  // The whole text must match, so "Nom" does not match "Nome".
  EXPECT_TRUE(parser.CheckTokenSymbol("NOME"));
  EXPECT_FALSE(parser.CheckTokenString("NOME"));
  EXPECT_FALSE(parser.CheckTokenSymbol("Nom"));
  EXPECT_TRUE(parser.CheckToken(TImportParser::tkValue));
  // FieldDelimiter is not set in this test, so the comma is the delimiter by default.
  parser.NextToken();
  EXPECT_TRUE(parser.CheckToken(','));
  ASSERT_EQ(parser.NextToken(), TImportParser::tkSingleQuoted);
  EXPECT_EQ(parser.TokenLiteralString(), "'C\xF3"
                                         "digo'");
  EXPECT_FALSE(parser.CheckTokenSymbol("C\xF3"
                                       "digo"));
  EXPECT_TRUE(parser.CheckTokenString("c\xD3"
                                      "DIGO"));
  parser.NextToken();
  ASSERT_EQ(parser.NextToken(), TImportParser::tkDoubleQuoted);
  EXPECT_TRUE(parser.CheckTokenString("X"));
}

TEST(ImportParser, AccentedLettersCompareIgnoringCase) {
  const std::string text = "A\xC7\xC3O"; // AÇÃO in CP1252
  TImportParser parser;
  parser.SetExpression(text.c_str());
  parser.NextToken();
  // Case folding covers accented letters (C7 matches E7, C3 matches E3) but does not strip the
  // accents, so "acao" stays different.
  EXPECT_TRUE(parser.CheckTokenSymbol("a\xE7\xE3o"));
  EXPECT_FALSE(parser.CheckTokenSymbol("acao"));
}

TEST(ImportParser, CountsLinesAndColumns) {
  const std::string text = "a,b\r\nc\r\n  d";
  TImportParser parser;
  parser.SetExpression(text.c_str());
  parser.NextToken();
  EXPECT_EQ(parser.GetCurLine(), 1);
  EXPECT_EQ(parser.GetCurColumn(), 1);
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.GetCurColumn(), 3);
  for (int line = 0; line < 2;) {
    if (parser.NextToken() == '\n') {
      parser.IncLine();
      ++line;
    }
  }
  ASSERT_EQ(parser.NextToken(), TImportParser::tkValue);
  EXPECT_EQ(parser.TokenAsString(), "d");
  EXPECT_EQ(parser.GetCurLine(), 3);
  // Columns start at 1 and the two leading blanks count, so d stands in column 3.
  EXPECT_EQ(parser.GetCurColumn(), 3);
}

TEST(ImportParser, NothingToReadBeforeATextIsGiven) {
  TImportParser parser;
  EXPECT_EQ(parser.GetCurLine(), 0);
  EXPECT_EQ(parser.NextToken(), TImportParser::tkEnd);
  EXPECT_EQ(parser.TokenAsString(), "");
}

struct ErrorCase {
  const char* name;
  std::string text;
  int tokensBefore;                          // tokens read before the failing step
  // A captureless lambda converts to this plain function pointer.
  void (*fail)(const TImportParser& parser); // null: the failing step is the next NextToken
  std::string message;
  int32_t line, column;
};

TEST(ImportParser, ErrorsCarryTextLineAndColumn) {
  // An unterminated quote is reported at its opening quote with at most two characters after it:
  // 'bcd gives 'bc at column 3. The methods called by hand report the token read last, so "a\rb"
  // after three tokens names b at column 3. At the end of the text the wording changes from
  // "Expected" to "Missing".
  const ErrorCase cases[] = {
      {"unterminated single quote", "a,'bcd\r\n", 2, nullptr,
       "Expected ' but instead found 'bc in import data", 1, 3},
      {"unterminated double quote at the end", "\"xyz", 0, nullptr,
       "Expected \" but instead found \"xy in import data", 1, 1},
      {"quote right before the line end", "'\n", 0, nullptr, "Expected ' but instead found  in import data",
       1, 1},
      {"expected line feed, found a value", "a\rb", 3,
       [](const TImportParser& p) { p.ExpectedTokenError('\n'); },
       "Expected \n but instead found b in import data", 1, 3},
      {"expected token at the end", "a", 2, [](const TImportParser& p) { p.ExpectedTokenError('\n'); },
       "Missing \n in import data", 1, 2},
      {"expected expression at the end", "a", 2,
       [](const TImportParser& p) { p.ExpectedExpressionError("value"); }, "Missing value in import data", 1,
       2},
      {"expected expression, found a value", "a,b", 1,
       [](const TImportParser& p) { p.ExpectedExpressionError("delimiter"); },
       "Expected delimiter but instead found a in import data", 1, 1},
      {"invalid expression", "x,abc", 3, [](const TImportParser& p) { p.InvalidExpressionError(); },
       "Invalid expression abc found  in import data", 1, 3},
      {"invalid with own message", "1,2", 3,
       [](const TImportParser& p) { p.InvalidError("Invalid number of fields"); },
       "Invalid number of fields in import data", 1, 3},
  };
  for (const ErrorCase& c : cases) {
    TImportParser parser;
    parser.ErrorCode = QORVAN_IMPORTERROR;
    parser.ErrorDBName = "Estoque";
    parser.ErrorTableName = "Produtos";
    parser.ErrorContext = "import data";
    parser.SetExpression(c.text.c_str());
    // These reads stay outside the try block, so an error thrown too early fails the test instead
    // of passing for the expected one.
    for (int i = 0; i < c.tokensBefore; ++i)
      parser.NextToken();
    try {
      if (c.fail)
        c.fail(parser);
      else
        parser.NextToken();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EQORVANEngineError& e) {
      // Compared with the number, not with QORVAN_IMPORTERROR, so a changed constant is noticed.
      EXPECT_EQ(e.ErrorCode(), 11309) << c.name;
      EXPECT_EQ(e.ErrorMessage(), c.message) << c.name;
      EXPECT_EQ(e.ErrorLine(), c.line) << c.name;
      EXPECT_EQ(e.ErrorColumn(), c.column) << c.name;
      EXPECT_EQ(e.ErrorTableName(), "Produtos") << c.name;
      EXPECT_EQ(e.ErrorDatabaseName(), "Estoque") << c.name;
    }
  }
}

TEST(ImportParser, ErrorTextNamesTheTable) {
  const std::string text = "'open";
  TImportParser parser;
  parser.ErrorCode = QORVAN_IMPORTERROR;
  parser.ErrorTableName = "Produtos";
  parser.ErrorContext = "import data";
  parser.SetExpression(text.c_str());
  try {
    parser.NextToken();
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    // what() wraps the message in a sentence naming the table, whereas ErrorMessage() gives the
    // message without it. Searching for a part leaves room for other text around it.
    EXPECT_NE(std::string(e.what()).find(
                  "An error occurred during the import into the table 'Produtos' - Expected ' "
                  "but instead found 'ope in import data"),
              std::string::npos)
        << e.what();
  }
}

} // namespace import_parser_test
} // namespace qorvan
