// The lexer half of TExpressionParser: tokens, blanks and comments, line and column counting, the
// marks that cut statement and expression texts back out of the source, and the parse errors.

#include "engine/expr/expression_parser.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"

namespace qorvan {

// Cuts the parser's copy of a text into tokens on demand and remembers places in it as offsets.
// SetExpression comes first, then each NextToken skips blanks and comments and sets the start, end
// and code of the current token. Marks taken at a token's start let later calls slice longer
// stretches of the source, either to the end of the current token or to the end of the previous
// one. Line and column come from a line counter and the offset of the current line's start, and
// the error routines put them into the raised context.
void TExpParserOwner::AddConstantParameter(TExpToken&) {
}

// Returning nullptr makes ParseSubSelectOperand refuse IN (SELECT ...).
TExpObject* TExpParserOwner::CreateSubQuery(TExpObject*) {
  return nullptr;
}

// The grammar calls this only after CreateSubQuery returned an object, so an owner that overrides
// that one must override this one too.
std::string TExpParserOwner::ParseSubQuery(TExpObject*, TExpressionParser&, TExpObject*) {
  return {};
}

TExpressionParser::TExpressionParser(TExpParserOwner* owner) : FOwner(owner) {
}

// The old text is released before the new one is copied, so the argument must not be a view into
// this parser's own Expression().
void TExpressionParser::SetExpression(std::string_view text, int32_t lineOffset, int32_t columnOffset) {
  ClearExpression();
  FText.assign(text.substr(0, text.find('\0')));
  FCurLine = lineOffset;
  FSaveTokenLine = lineOffset;
  FColumnOffset = columnOffset;
}

// Leaves the owner's settings, such as ErrorCode and ObjectContext, as they are. It must not run
// during a grammar call: the live depth guards would then count FDepth below 0, and no later call
// would be taken as the outermost.
void TExpressionParser::ClearExpression() {
  FText.clear();
  FText.shrink_to_fit();
  FPosition = FTokenStart = FSaveTokenStart = FStringEnd = 0;
  FStatementMark = FExpressionMark = FLastPosition = 0;
  FLineStart = FSaveLineStart = 0;
  FToken = tkEnd;
  FCurLine = 0;
  FSaveTokenLine = 0;
  FColumnOffset = 0;
  FDepth = 0;
  FPrimaryDepth = 0;
}

// Steps over one character, or over CR LF as a single line break. At the end of the text it does
// not move.
void TExpressionParser::NextChar() {
  const char c = At(FPosition);
  if (c == '\0')
    return;
  ++FPosition;
  if (c == kCR && At(FPosition) == kLF)
    ++FPosition;
  if (c == kCR || c == kLF) {
    ++FCurLine;
    // The caller's column offset holds for the first line only; later lines count from 1.
    FColumnOffset = 1;
    FLineStart = FPosition;
  }
}

void TExpressionParser::SkipBlanks() {
  // The cast keeps bytes from 128 up from turning negative and passing as blanks. NextChar does
  // the stepping because line breaks are among the skipped characters and must be counted.
  while (At(FPosition) != '\0' && static_cast<unsigned char>(At(FPosition)) <= 32)
    NextChar();
}

void TExpressionParser::SkipComments() {
  const int32_t tokenLine = FCurLine;
  const size_t tokenLineStart = FLineStart;
  const int32_t tokenColumnOffset = FColumnOffset;
  for (;;) {
    SkipBlanks();
    if (At(FPosition) == '-' && At(FPosition + 1) == '-') {
      // Stops before the line break, so the next SkipBlanks counts the line.
      while (!IsLineEndOrEnd(At(FPosition)))
        ++FPosition;
      continue;
    }
    if (At(FPosition) == '/' && At(FPosition + 1) == '*') {
      FPosition += 2;
      while (At(FPosition) != '\0' &&
             !(At(FPosition) == '*' && (At(FPosition + 1) == '/' || At(FPosition + 1) == '\0')))
        NextChar();
      if (At(FPosition) == '*' && At(FPosition + 1) == '/') {
        FPosition += 2;
        continue;
      }
      // The token start still is the previous token's: the error reports from there, on that token's
      // line, so a comment running over several lines cannot give a column before the line start.
      FCurLine = tokenLine;
      FLineStart = tokenLineStart;
      FColumnOffset = tokenColumnOffset;
      ExpectedTokenError('/');
    }
    return;
  }
}

uint8_t TExpressionParser::NextToken() {
  // Remembers where the previous token ended, before blanks and comments are skipped.
  // StatementAsString and ExpressionAsString cut up to this point.
  FLastPosition = FPosition;
  SkipComments();
  FTokenStart = FPosition;
  const char c = At(FPosition);

  if (IsIdentStartChar(c)) {
    do
      ++FPosition;
    while (IsIdentChar(At(FPosition)) || IsIdentExtraChar(At(FPosition)));
    return FToken = tkIdentifier;
  }
  if (c == '#') {
    do
      ++FPosition;
    while (IsDigitChar(At(FPosition)));
    return FToken = tkCharConstant;
  }
  if (c == '\'' || c == '"' || c == '[') {
    // Quotes close with themselves, a bracket with its counterpart.
    const char close = c == '[' ? ']' : c;
    size_t p = FPosition + 1;
    for (;;) {
      const char ch = At(p);
      // Strings and delimited names may not run over a line end.
      if (IsLineEndOrEnd(ch)) {
        // Report from the opening delimiter to the character before the line end.
        FPosition = FStringEnd = p - 1;
        ExpectedTokenError(close);
      }
      ++p;
      if (ch == close) {
        // A doubled quote belongs to the text, so 'it''s' is one token. A bracketed name ends at
        // its first closing bracket.
        if (close != ']' && At(p) == close) {
          ++p;
          continue;
        }
        break;
      }
    }
    FPosition = FStringEnd = p;
    return FToken = c == '\'' ? tkString : c == '"' ? tkQuotedName : tkBracketedName;
  }
  // A sign belongs to a number only directly after an E: 1E-5 is one token, while 1-5 is three.
  const auto exponentSign = [this](size_t p) {
    return (At(p) == '+' || At(p) == '-') && (At(p - 1) == 'E' || At(p - 1) == 'e');
  };
  if (IsDigitChar(c)) {
    while (IsDigitChar(At(FPosition)))
      ++FPosition;
    const char next = At(FPosition);
    if (next != '.' && next != 'E' && next != 'e')
      return FToken = tkInteger;
    // Takes the whole run of digits, dots, exponents and their signs without checking its form, so
    // 1.2.3 comes out as one tkReal.
    for (;;) {
      const char ch = At(FPosition);
      if (IsDigitChar(ch) || ch == '.' || ch == 'E' || ch == 'e' || exponentSign(FPosition))
        ++FPosition;
      else
        break;
    }
    return FToken = tkReal;
  }
  if (c == '.' && IsDigitChar(At(FPosition + 1))) {
    ++FPosition;
    for (;;) {
      const char ch = At(FPosition);
      if (IsDigitChar(ch) || ch == 'E' || ch == 'e' || exponentSign(FPosition))
        ++FPosition;
      else
        break;
    }
    return FToken = tkReal;
  }
  // At the end of the text the position stays put and the code is tkEnd, however often this is
  // called.
  if (c != '\0')
    ++FPosition;
  // Characters up to 32 were skipped as blanks, so a character's own code cannot collide with the
  // token codes 1 to 7.
  return FToken = static_cast<uint8_t>(c);
}

std::string TExpressionParser::Slice(size_t from, size_t to) const {
  // The range excludes its end. An empty or reversed range, or one starting past the text, gives
  // an empty string.
  if (to <= from || from >= FText.size())
    return {};
  return FText.substr(from, std::min(to, FText.size()) - from);
}

std::string TExpressionParser::TokenLiteralString() const {
  return Slice(FTokenStart, FPosition);
}

std::string TExpressionParser::SaveTokenLiteralString() const {
  return Slice(FSaveTokenStart, FPosition);
}

std::string TExpressionParser::TokenAsString() const {
  if (FToken == tkString || FToken == tkQuotedName || FToken == tkBracketedName) {
    // FStringEnd is just past the closing delimiter. For 'abc' starting at offset 4 it is 9, so
    // the cut runs from 5 up to 8.
    const std::string inner = Slice(FTokenStart + 1, FStringEnd - 1);
    return UndoubleQuotes(FToken == tkString ? '\'' : '\0', inner);
  }
  return UndoubleQuotes('\0', TokenLiteralString());
}

bool TExpressionParser::TokenIsSymbol() const {
  return FToken == tkIdentifier || FToken == tkBracketedName || FToken == tkQuotedName;
}

bool TExpressionParser::CheckTokenSymbol(std::string_view value) const {
  return FToken == tkIdentifier && CompareTextIgnoreCase(TokenAsString(), value) == 0;
}

bool TExpressionParser::CheckTokenString(std::string_view value) const {
  return FToken == tkString && CompareTextIgnoreCase(TokenAsString(), value) == 0;
}

void TExpressionParser::ErrorIfNotToken(char value) const {
  if (!CheckToken(static_cast<uint8_t>(value)))
    ExpectedTokenError(value);
}

void TExpressionParser::ErrorIfNotSymbol(std::string_view value) const {
  if (!CheckTokenSymbol(value))
    ExpectedExpressionError(value);
}

bool TExpressionParser::SkipToken(char value) {
  if (!CheckToken(static_cast<uint8_t>(value)))
    return false;
  NextToken();
  return true;
}

void TExpressionParser::ErrorIfNotSkipToken(char value) {
  ErrorIfNotToken(value);
  NextToken();
}

void TExpressionParser::StopAfterToken() {
  // Counts the current token as already passed, so StatementAsString includes it. FPosition is not
  // moved, so a further NextToken would read on from here.
  FLastPosition = FPosition;
  FTokenStart = FPosition;
  FToken = tkEnd;
}

void TExpressionParser::MarkSaveToken() {
  FSaveTokenStart = FTokenStart;
  FSaveTokenLine = FCurLine;
  // The line start is saved with the token start, so the column can still be worked out after the
  // lexer has moved to a later line.
  FSaveLineStart = FLineStart;
}

// Gives an empty text right after MarkStatement, because the previous token ends no later than the
// mark.
std::string TExpressionParser::StatementAsString() const {
  return Slice(FStatementMark, FLastPosition);
}

std::string TExpressionParser::ExpressionAsString() const {
  return RemoveLineBreaks(Slice(FExpressionMark, FLastPosition));
}

// The literal runs from the mark to the end of the current token, so this is called before
// NextToken when only the marked token is wanted.
std::unique_ptr<TExpToken> TExpressionParser::GetNewExpToken() const {
  auto token = std::make_unique<TExpToken>();
  token->TokenLiteral = SaveTokenLiteralString();
  token->Line = CurSaveTokenLine();
  token->Column = CurSaveTokenColumn();
  token->SourceObject = ObjectContext;
  return token;
}

int32_t TExpressionParser::CurColumn() const {
  // With the line starting at offset 20, the token at 25 and a column offset of 1, the column is
  // 6.
  return static_cast<int32_t>(FTokenStart) - static_cast<int32_t>(FLineStart) + FColumnOffset;
}

int32_t TExpressionParser::CurSaveTokenColumn() const {
  return static_cast<int32_t>(FSaveTokenStart) - static_cast<int32_t>(FSaveLineStart) + FColumnOffset;
}

void TExpressionParser::RaiseParseError(std::string message, int32_t line, int32_t column) const {
  TErrorContext context;
  context.DatabaseName = ErrorDBName;
  context.TableName = ErrorTableName;
  context.Message = std::move(message);
  context.Line = line;
  context.Column = column;
  RaiseError(ErrorCode, context);
}

void TExpressionParser::ExpectedTokenError(char expectedToken) const {
  const std::string item(1, expectedToken);
  // RaiseParseError does not return, so the second message is reached only when there is a token
  // to quote.
  if (IsLineEndOrEnd(At(FTokenStart)))
    RaiseParseError("Missing " + item + " in " + ErrorContext, CurLine(), CurColumn());
  RaiseParseError("Expected " + item + " but instead found " + TokenLiteralString() + " in " + ErrorContext,
                  CurLine(), CurColumn());
}

void TExpressionParser::ExpectedExpressionError(std::string_view expectedExpression, bool saved) const {
  const std::string item(expectedExpression);
  const int32_t line = saved ? CurSaveTokenLine() : CurLine();
  const int32_t column = saved ? CurSaveTokenColumn() : CurColumn();
  // Looks at the current token's start even in the saved form: what is missing is missing at the
  // point reached, while the position reported is that of the mark.
  if (At(FTokenStart) == '\0')
    RaiseParseError("Missing " + item + " in " + ErrorContext, line, column);
  const std::string found = saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseParseError("Expected " + item + " but instead found " + found + " in " + ErrorContext, line, column);
}

// The saved form quotes everything from the mark through the current token, so a refused a NOT
// LIKE b is reported as NOT LIKE and not by one of the two words.
void TExpressionParser::InvalidExpressionError(bool saved) const {
  const std::string found = saved ? SaveTokenLiteralString() : TokenLiteralString();
  RaiseParseError("Invalid expression " + found + " found " + " in " + ErrorContext,
                  saved ? CurSaveTokenLine() : CurLine(), saved ? CurSaveTokenColumn() : CurColumn());
}

} // namespace qorvan
