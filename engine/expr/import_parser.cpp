/*
 * Splits import text into tokens by moving a read position over the caller's buffer without
 * copying it. NextToken records where the token starts and leaves the read position behind it; the
 * literal, value and column are worked out from those pointers on request. The line count changes
 * only through SetExpression and IncLine, so errors report the right line only if the caller
 * counts each line end it consumes.
 */
#include "engine/expr/import_parser.h"

#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"

namespace qorvan {

TImportParser::TImportParser(void* owner) : FOwner(owner) {
}

void TImportParser::SetExpression(const char* expressionBuffer) {
  FText = expressionBuffer;
  FPosition = FText;
  FTokenPtr = FText;
  FStringEnd = FText;
  FLineStart = FText;
  FToken = tkEnd;
  // FirstLine is read only here, so it has to be set before this call.
  FCurLine = FirstLine;
}

void TImportParser::IncLine() {
  ++FCurLine;
  FLineStart = FPosition;
}

void TImportParser::SkipBlanks() {
  if (FPosition == nullptr)
    return;
  while (*FPosition == ' ')
    ++FPosition;
}

uint8_t TImportParser::NextToken() {
  if (FPosition == nullptr) {
    FToken = tkEnd;
    return FToken;
  }
  SkipBlanks();
  FTokenPtr = FPosition;
  const char c = *FPosition;
  if (c == '\'' || c == '"') {
    const char* p = FPosition + 1;
    for (;;) {
      if (IsLineEndOrEnd(*p)) {
        // The found text of the error runs from the opening quote to the character before the last
        // one read.
        FToken = c == '\'' ? tkSingleQuoted : tkDoubleQuoted;
        // For 'abc at a line end, p stands at index 4, the read position becomes 3 and the message
        // quotes 'ab.
        FPosition = p - 1;
        FStringEnd = p - 1;
        ExpectedTokenError(c);
      }
      if (*p == c) {
        // A doubled quote is stepped over as a pair and stays doubled until TokenAsString. Reading
        // p[1] stays inside the text, because *p is a quote and the terminating zero comes later.
        if (p[1] == c) {
          p += 2;
          continue;
        }
        ++p;
        break;
      }
      ++p;
    }
    // Kept apart from the read position, which a later SkipBlanks may move past the closing quote.
    FStringEnd = p;
    FPosition = p;
    FToken = c == '\'' ? tkSingleQuoted : tkDoubleQuoted;
    return FToken;
  }
  if (c == '\0') {
    FToken = tkEnd;
    return FToken;
  }
  if (c == kCR || c == kLF || c == FieldDelimiter) {
    ++FPosition;
    FToken = static_cast<uint8_t>(c);
    return FToken;
  }
  // A quote inside a plain value is an ordinary character, as only the first one is tested above.
  // An empty field gives no value token: a,,b reads as value, delimiter, delimiter, value.
  const char* p = FPosition;
  while (!IsLineEndOrEnd(*p) && *p != FieldDelimiter)
    ++p;
  FPosition = p;
  FToken = tkValue;
  return FToken;
}

int32_t TImportParser::GetCurColumn() const {
  if (FTokenPtr == nullptr || FLineStart == nullptr)
    return 0;
  // Counted in bytes from the line start, skipped blanks included: in "a, b" the b is at offset 3,
  // column 4.
  return static_cast<int32_t>(FTokenPtr - FLineStart) + 1;
}

std::string TImportParser::TokenLiteralString() const {
  if (FTokenPtr == nullptr || FPosition < FTokenPtr)
    return {};
  return std::string(FTokenPtr, FPosition);
}

std::string TImportParser::TokenAsString() const {
  if (FToken == tkSingleQuoted || FToken == tkDoubleQuoted) {
    // Between the opening quote and the closing one, which stands just before the string end.
    const char* first = FTokenPtr + 1;
    const char* last = FStringEnd - 1;
    // An empty pair of quotes has both pointers at index 1 and ends here.
    if (last <= first)
      return {};
    return UndoubleQuotes(FToken == tkSingleQuoted ? '\'' : '"',
                          std::string_view(first, static_cast<size_t>(last - first)));
  }
  return UndoubleQuotes(0, TokenLiteralString());
}

bool TImportParser::CheckTokenSymbol(std::string_view value) const {
  // A quoted value fails this test whatever its text, so a caller can tell a bare word from the
  // same word in quotes.
  return FToken == tkValue && CompareTextIgnoreCase(TokenAsString(), value) == 0;
}

bool TImportParser::CheckTokenString(std::string_view value) const {
  return (FToken == tkSingleQuoted || FToken == tkDoubleQuoted) &&
         CompareTextIgnoreCase(TokenAsString(), value) == 0;
}

bool TImportParser::TokenStartsAtLineEnd() const {
  return FTokenPtr == nullptr || IsLineEndOrEnd(*FTokenPtr);
}

void TImportParser::ExpectedTokenError(char expectedToken) const {
  const std::string item(1, expectedToken);
  if (TokenStartsAtLineEnd())
    RaiseWithMessage("Missing " + item + " in " + ErrorContext);
  RaiseWithMessage("Expected " + item + " but instead found " + TokenLiteralString() + " in " + ErrorContext);
}

void TImportParser::ExpectedExpressionError(std::string_view expectedExpression) const {
  const std::string item(expectedExpression);
  // A CR or LF counts as found text here, while ExpectedTokenError reports it as missing.
  if (FTokenPtr == nullptr || *FTokenPtr == '\0')
    RaiseWithMessage("Missing " + item + " in " + ErrorContext);
  RaiseWithMessage("Expected " + item + " but instead found " + TokenLiteralString() + " in " + ErrorContext);
}

void TImportParser::InvalidExpressionError() const {
  RaiseWithMessage("Invalid expression " + TokenLiteralString() + " found " + " in " + ErrorContext);
}

void TImportParser::InvalidError(std::string_view invalidMessage) const {
  RaiseWithMessage(std::string(invalidMessage) + " in " + ErrorContext);
}

void TImportParser::RaiseWithMessage(std::string message) const {
  TErrorContext context;
  context.DatabaseName = ErrorDBName;
  context.TableName = ErrorTableName;
  context.Message = std::move(message);
  context.Line = FCurLine;
  context.Column = GetCurColumn();
  RaiseError(ErrorCode, context);
}

} // namespace qorvan
