#pragma once

// TImportParser: the lexer of delimited import text. The table importer points it at one
// zero-terminated chunk of the file at a time, sets the field delimiter and the error context, and
// reads the chunk token by token, consuming CR and LF itself and calling IncLine after each line end.
//
// Tokens: 0 end of the text, 1 plain value, 3 value in single quotes, 4 value in double quotes, and
// otherwise the character itself (the field delimiter, CR or LF). Only leading blanks (code 32) are
// skipped; blanks inside or after a plain value belong to it. The lexer interprets no values.
//
// The text belongs to the caller and must outlive the lexing. One thread at a time. Every error is
// raised as an engine error (RaiseError) with ErrorCode, the database and table names, a message ending
// in " in " + ErrorContext, and the current line and column.

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

class TImportParser {
public:
  static constexpr uint8_t tkEnd = 0;
  static constexpr uint8_t tkValue = 1;
  static constexpr uint8_t tkSingleQuoted = 3;
  static constexpr uint8_t tkDoubleQuoted = 4;

  // Owner is the importing cursor; it is only kept, never used or freed here.
  explicit TImportParser(void* owner = nullptr);
  virtual ~TImportParser() = default;
  TImportParser(const TImportParser&) = delete;
  TImportParser& operator=(const TImportParser&) = delete;

  // Settings, set by the importer before lexing.
  char FieldDelimiter = ',';
  uint16_t ErrorCode = 0;
  std::string ErrorDBName, ErrorTableName, ErrorContext;
  // The number SetExpression gives the text's first line (a chunk of a file starts further down).
  int32_t FirstLine = 1;

  void* GetOwner() const { return FOwner; }

  // Points the lexer at the caller's zero-terminated text (not copied) and starts at line FirstLine.
  void SetExpression(const char* expressionBuffer);
  // Counts a line after the caller has consumed a line end: the next line starts at the read position.
  void IncLine();
  // Skips space characters (code 32 only).
  void SkipBlanks();
  // Reads the next token and returns its code. An unterminated quoted value raises the expected-token
  // error naming its quote character.
  uint8_t NextToken();

  uint8_t GetToken() const { return FToken; }
  const char* GetTokenPtr() const { return FTokenPtr; }
  int32_t GetCurLine() const { return FCurLine; }
  // The 1-based column of the current token in its line.
  int32_t GetCurColumn() const;

  // The current token as written, from its first character to the read position.
  std::string TokenLiteralString() const;
  // The value of the current token: a quoted value without its quotes and with its doubled quote made
  // single; any other token as written with doubled single and doubled double quotes made single.
  std::string TokenAsString() const;

  // Token tests; the text comparisons ignore case.
  bool CheckTokenSymbol(std::string_view value) const;
  bool CheckTokenString(std::string_view value) const;
  bool CheckToken(uint8_t value) const { return FToken == value; }

  // "Missing <c> in <context>" when the current token starts at the end of the text, a CR or an LF,
  // else "Expected <c> but instead found <token> in <context>".
  [[noreturn]] void ExpectedTokenError(char expectedToken) const;
  // "Missing <e> in <context>" at the end of the text, else "Expected <e> but instead found <token> in
  // <context>".
  [[noreturn]] void ExpectedExpressionError(std::string_view expectedExpression) const;
  // "Invalid expression <token> found  in <context>".
  [[noreturn]] void InvalidExpressionError() const;
  // "<message> in <context>".
  [[noreturn]] void InvalidError(std::string_view invalidMessage) const;

private:
  [[noreturn]] void RaiseWithMessage(std::string message) const;
  bool TokenStartsAtLineEnd() const;

  void* FOwner;
  const char* FText = nullptr;
  const char* FPosition = nullptr;
  const char* FTokenPtr = nullptr;
  uint8_t FToken = tkEnd;
  const char* FStringEnd = nullptr;
  int32_t FCurLine = 0;
  const char* FLineStart = nullptr;
};

} // namespace qorvan
