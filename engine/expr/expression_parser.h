#pragma once

// TExpressionParser: the lexer and the recursive-descent grammar of every expression and SQL text the
// engine reads (cursor filters and statements). The lexer splits the parser's own copy of the text into
// tokens and keeps lines and columns for messages; the grammar builds expression trees whose types the
// verifier settles later. The SQL statement grammar runs on the same lexer and raises the same errors.
//
// Every parse error is raised with RaiseError(ErrorCode, ...) carrying ErrorDBName, ErrorTableName, a
// message ending in " in " + ErrorContext, and the line and column of the offending token. After an
// error the parser is reused only after a new SetExpression. One thread at a time; no locks.
//
// Nesting is bounded: more than kMaxNesting nested primaries (parentheses, function arguments) or a
// tree taller than kMaxTreeHeight is refused with the invalid-expression error, so hostile text cannot
// exhaust the stack here or in the routines that later walk the tree.

#include "engine/expr/exp_token.h"
#include "engine/expr/parse_options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qorvan {

class TExpressionParser;

// The services a parser's owner (a statement) gives the grammar. The defaults number no parameters and
// build no sub-selects.
class TExpParserOwner {
public:
  virtual ~TExpParserOwner() = default;
  // A "?" placeholder was read; a statement appends it to its parameter list (the tree owns it).
  virtual void AddConstantParameter(TExpToken& placeholder);
  // IN (SELECT ...): creates a sub-query registered with the outer query (which owns it), set for a live
  // result as a sub-select; nullptr when this owner has no sub-selects.
  virtual TExpObject* CreateSubQuery(TExpObject* outerQuery);
  // Parses the whole sub-select starting at the current token SELECT with the same parser (whose
  // ObjectContext is the sub-query meanwhile), leaves the first token after it (the closing parenthesis)
  // as the current token, and returns its statement text. Raises the parser's errors.
  virtual std::string ParseSubQuery(TExpObject* subQuery, TExpressionParser& parser, TExpObject* outerQuery);
};

class TExpressionParser {
public:
  // Token codes returned by NextToken; any other code is the single character itself.
  static constexpr uint8_t tkEnd = 0;
  static constexpr uint8_t tkIdentifier = 1;
  static constexpr uint8_t tkBracketedName = 2;
  static constexpr uint8_t tkString = 3;
  static constexpr uint8_t tkQuotedName = 4;
  static constexpr uint8_t tkCharConstant = 5;
  static constexpr uint8_t tkInteger = 6;
  static constexpr uint8_t tkReal = 7;

  static constexpr int kMaxNesting = 256;
  static constexpr int kMaxTreeHeight = 4096;

  // Owner may be nullptr; it is only used, never freed.
  explicit TExpressionParser(TExpParserOwner* owner = nullptr);
  virtual ~TExpressionParser() = default;
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // Settings made by the owner before parsing.
  uint16_t ErrorCode = 0; // 11949 for SQL statements, 10051 for cursor filters
  std::string ErrorDBName;
  std::string ErrorTableName;
  std::string ErrorContext;            // "SQL statement", "filter expression"
  TExpObject* ObjectContext = nullptr; // stamped into every new token's SourceObject

  TExpParserOwner* Owner() const { return FOwner; }

  // ---- Lexer -------------------------------------------------------------------------------------
  // Copies the text up to its first zero byte and resets the read position and every mark. Lines count
  // from LineOffset and the first line's columns from ColumnOffset. Reads no token: call NextToken.
  void SetExpression(std::string_view text, int32_t lineOffset, int32_t columnOffset);
  // Drops the text copy and resets every position, the token and CurLine.
  void ClearExpression();
  const std::string& Expression() const { return FText; }

  // Reads the next token and returns its code. Raises the expected-token error for an unterminated
  // string (' or "), bracketed name (]) or block comment (/).
  uint8_t NextToken();
  void SkipBlanks();
  void SkipComments();
  void NextChar();

  uint8_t Token() const { return FToken; }
  // The current token exactly as written (quotes and brackets included).
  std::string TokenLiteralString() const;
  // From the saved token's start to the end of the current token.
  std::string SaveTokenLiteralString() const;
  // The current token's value: names and strings without their delimiters and with doubled quotes made
  // single (strings undouble single quotes only).
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const { return FToken == tkString; }
  // An identifier (never a bracketed or quoted name) equal to Value ignoring case: how keywords are read.
  bool CheckTokenSymbol(std::string_view value) const;
  bool CheckTokenString(std::string_view value) const;
  bool CheckToken(uint8_t value) const { return FToken == value; }
  void ErrorIfNotToken(char value) const;
  void ErrorIfNotSymbol(std::string_view value) const;
  // Takes the current token as the last one and reads nothing after it: the rest of the text is left
  // unexamined (a semicolon ends an SQL statement). The current token becomes the end.
  void StopAfterToken();
  // When the current token is Value, reads the next one and returns true.
  bool SkipToken(char value);
  void ErrorIfNotSkipToken(char value);

  void MarkStatement() { FStatementMark = FTokenStart; }
  void MarkExpression() { FExpressionMark = FTokenStart; }
  // The statement and expression marks, saved by a caller that parses a nested statement (a sub-select,
  // a merged query) with the same parser and puts its own marks back afterwards.
  struct TMarks {
    size_t Statement = 0;
    size_t Expression = 0;
  };
  TMarks Marks() const { return {FStatementMark, FExpressionMark}; }
  void RestoreMarks(const TMarks& marks) {
    FStatementMark = marks.Statement;
    FExpressionMark = marks.Expression;
  }
  void MarkSaveToken();
  // From the statement (expression) mark to the end of the previous token; the expression form drops
  // every CR and LF.
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;

  // A new token whose literal is SaveTokenLiteralString, positioned at the saved token, SourceObject
  // ObjectContext.
  std::unique_ptr<TExpToken> GetNewExpToken() const;

  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const;
  int32_t CurSaveTokenLine() const { return FSaveTokenLine; }
  int32_t CurSaveTokenColumn() const;

  // "Missing c in <context>" when the current token starts at the end of the text, a CR or an LF, else
  // "Expected c but instead found <token> in <context>"; at the current token.
  [[noreturn]] void ExpectedTokenError(char expectedToken) const;
  // "Missing e in <context>" at the end of the text, else "Expected e but instead found <text> in
  // <context>"; Saved takes the text and position of the saved token instead of the current one.
  [[noreturn]] void ExpectedExpressionError(std::string_view expectedExpression, bool saved = false) const;
  // "Invalid expression <text> found  in <context>".
  [[noreturn]] void InvalidExpressionError(bool saved = false) const;

  // ---- Grammar -----------------------------------------------------------------------------------
  // Each level reads from the current token and returns a new tree owned by the caller; the current
  // token afterwards is the first one not used. Errors free the partial tree.
  std::unique_ptr<TExpToken> ParseExpression1(TParseOptions options); // OR
  std::unique_ptr<TExpToken> ParseExpression2(TParseOptions options); // AND
  std::unique_ptr<TExpToken> ParseExpression3(TParseOptions options); // NOT
  std::unique_ptr<TExpToken> ParseExpression4(TParseOptions options); // comparisons, predicates
  std::unique_ptr<TExpToken> ParseExpression5(TParseOptions options); // + - ||
  std::unique_ptr<TExpToken> ParseExpression6(TParseOptions options); // * / MOD
  std::unique_ptr<TExpToken> ParseExpression7(TParseOptions options); // unary signs
  std::unique_ptr<TExpToken> ParseExpression8(TParseOptions options); // primaries and functions
  // Raises the invalid-expression error (saved form) when Token is the all-columns symbol.
  void CheckOperandNotAllFields(const TExpToken& token) const;
  // Reads an SQL data type name with its length, or precision and scale, into FieldToken: DataType and
  // SubType, the length or precision as argument 1, the scale as argument 2. When the current token is
  // no type name: returns false and reads nothing with IgnoreMissing, else raises the expected-expression
  // error for "SQL data type".
  bool ParseDataTypeExpression(TExpToken& fieldToken, TParseOptions options, bool ignoreMissing);

private:
  // Counts grammar calls in progress; the outermost one checks the height of the finished tree.
  class TDepthGuard {
  public:
    explicit TDepthGuard(TExpressionParser& parser) : FParser(parser), FOutermost(parser.FDepth == 0) {
      ++FParser.FDepth;
    }
    ~TDepthGuard() { --FParser.FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
    bool Outermost() const { return FOutermost; }

  private:
    TExpressionParser& FParser;
    bool FOutermost;
  };

  char At(size_t position) const { return position < FText.size() ? FText[position] : '\0'; }
  std::string Slice(size_t from, size_t to) const;
  [[noreturn]] void RaiseParseError(std::string message, int32_t line, int32_t column) const;
  std::unique_ptr<TExpToken> Finish(std::unique_ptr<TExpToken> tree, bool outermost);

  std::unique_ptr<TExpToken> ParseBinaryLevel(int level, TParseOptions options);
  std::unique_ptr<TExpToken> ParseComparison(std::unique_ptr<TExpToken> left, TParseOptions options);
  std::unique_ptr<TExpToken> ParseNotPredicate(std::unique_ptr<TExpToken> left, TParseOptions options);
  void ParsePredicateTail(TExpToken& token, bool negated, TParseOptions options);
  void ParseInList(TExpToken& token, bool negated, TParseOptions options);
  std::unique_ptr<TExpToken> ParseSubSelectOperand();
  std::unique_ptr<TExpToken> ParseIsNull(std::unique_ptr<TExpToken> left, TParseOptions options);

  std::unique_ptr<TExpToken> ParsePrimary(TParseOptions options);
  std::unique_ptr<TExpToken> ParseIdentifier(TParseOptions options);
  std::unique_ptr<TExpToken> ParseColumn(TParseOptions options);
  std::unique_ptr<TExpToken> ParseStringConstant();
  std::unique_ptr<TExpToken> ParseCharConstant();
  std::unique_ptr<TExpToken> ParseNumber();
  std::unique_ptr<TExpToken> ParseAggregate(TExpOperator op, TParseOptions options);
  std::unique_ptr<TExpToken> ParseCustomFunction(const TFunctionDefinition& function, TParseOptions options);
  std::unique_ptr<TExpToken> ParseCase(TParseOptions options);
  // Built-in functions (reads the whole call); nullptr when the name is no built-in function.
  std::unique_ptr<TExpToken> ParseBuiltInFunction(TParseOptions options);
  std::unique_ptr<TExpToken> NewConstant(uint8_t dataType, const void* bytes, int32_t size) const;
  // Skips a separator that is either the keyword or a comma, or raises the expected-expression error.
  void SkipKeywordOrComma(std::string_view keyword, std::string_view messageWord);

  TExpParserOwner* FOwner;
  std::string FText;
  size_t FPosition = 0;
  size_t FTokenStart = 0;
  size_t FSaveTokenStart = 0;
  uint8_t FToken = tkEnd;
  size_t FStringEnd = 0;
  size_t FStatementMark = 0;
  size_t FExpressionMark = 0;
  size_t FLastPosition = 0;
  int32_t FCurLine = 0;
  size_t FLineStart = 0;
  int32_t FSaveTokenLine = 0;
  size_t FSaveLineStart = 0;
  int32_t FColumnOffset = 0;
  int FDepth = 0;        // grammar calls in progress
  int FPrimaryDepth = 0; // primaries in progress (each nested parenthesis or argument adds one)
};

} // namespace qorvan
