// The SQL scanner: one statement of a script at a time, with its :name markers turned into ? and
// into parameters, and the line and column where the next statement begins.

#include "engine/components/query_params.h"

#include <algorithm>

namespace qorvan {

namespace {

// Bytes from 128 up count as part of a name, so a marker with accented letters is read whole.
bool IsNameByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '!' ||
         c == '$' || c == '@' || c >= 128; // bytes of non-ASCII characters
}

// Gives a character's byte length from its first byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3. A
// stray continuation byte counts as 1, so the cursor still moves forward on malformed text.
size_t Utf8Length(uint8_t lead) {
  if (lead < 0xC0)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return 4;
}

// Walks the script, copying what it passes and counting lines (LF, CR, or CR LF once) and columns.
class TScriptCursor {
public:
  // Pos counts bytes from 1, so 12 starts at index 11; 0 or less starts at the beginning. The text
  // is held by reference and must outlive the cursor.
  TScriptCursor(const std::string& text, const TSQLScanPosition& start)
      : FText(text), FIndex(static_cast<size_t>(start.Pos > 0 ? start.Pos - 1 : 0)), FLine(start.Line),
        FColumn(start.Column) {}

  bool AtEnd() const { return FIndex >= FText.size(); }
  uint8_t Peek(size_t ahead = 0) const {
    return FIndex + ahead < FText.size() ? static_cast<uint8_t>(FText[FIndex + ahead]) : 0;
  }
  // Copies one character to `out` (or drops it when `out` is null).
  void Take(std::string* out) {
    const uint8_t c = Peek();
    size_t length = c == '\r' && Peek(1) == '\n' ? 2 : Utf8Length(c);
    length = std::min(length, FText.size() - FIndex);
    if (out != nullptr)
      out->append(FText, FIndex, length);
    FIndex += length;
    if (c == '\r' || c == '\n') {
      ++FLine;
      FColumn = 1;
    } else {
      ++FColumn;
    }
  }
  void TakeUntil(size_t end, std::string* out) {
    while (!AtEnd() && FIndex < end)
      Take(out);
  }
  size_t Find(const char* what, size_t from) const { return FText.find(what, from); }
  size_t Index() const { return FIndex; }

  // Blanks and comments, copied unchanged.
  void CopyBlanksAndComments(std::string& out) {
    while (!AtEnd()) {
      const uint8_t c = Peek();
      if (c <= 32) {
        Take(&out);
      } else if (c == '-' && Peek(1) == '-') {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n')
          Take(&out);
      } else if (c == '/' && Peek(1) == '*') {
        // The search starts past the opening mark, so its star can't also close the comment; an
        // unclosed comment runs to the end of the script.
        const size_t close = Find("*/", FIndex + 2);
        TakeUntil(close == std::string::npos ? FText.size() : close + 2, &out);
      } else {
        return;
      }
    }
  }

  void Store(TSQLScanPosition& position) const {
    position.Pos = static_cast<int>(FIndex) + 1;
    position.Line = FLine;
    position.Column = FColumn;
  }

private:
  const std::string& FText;
  size_t FIndex;
  int FLine;
  int FColumn;
};

} // namespace

// Returns one statement and moves position past its semicolon, so repeated calls walk the script.
// For "SELECT :a; SELECT 1" from Pos 1 it returns "SELECT ? ", without the semicolon but with the
// blank after it, and leaves Pos at 12. With createParams the old parameters are cleared first and
// the markers add new ones in text order.
std::string TQORVANParams::ScanSQL(const std::string& script, TSQLScanPosition& position, bool createParams) {
  if (createParams)
    Clear();
  position.LastLine = position.Line;
  position.LastColumn = position.Column;
  TScriptCursor cursor(script, position);
  std::string out;
  while (!cursor.AtEnd()) {
    cursor.CopyBlanksAndComments(out);
    if (cursor.AtEnd())
      break;
    const uint8_t c = cursor.Peek();
    if (c == '\'' || c == '"') {
      cursor.Take(&out);
      while (!cursor.AtEnd()) {
        // A doubled quote stands for a quote inside the literal and doesn't close it, so both are
        // copied and the scan goes on.
        if (cursor.Peek() == c && cursor.Peek(1) == c) {
          cursor.Take(&out);
          cursor.Take(&out);
          continue;
        }
        const bool closing = cursor.Peek() == c;
        cursor.Take(&out);
        if (closing)
          break;
      }
    } else if (c == '[') {
      const size_t close = cursor.Find("]", cursor.Index() + 1);
      cursor.TakeUntil(close == std::string::npos ? script.size() : close + 1, &out);
    } else if (c == ':') {
      cursor.Take(nullptr);
      std::string name;
      if (cursor.Peek() == '"') {
        cursor.Take(nullptr);
        while (!cursor.AtEnd()) {
          if (cursor.Peek() == '"') {
            // The first quote is dropped; a second right behind it goes into the name, so :"a""b"
            // names the parameter a"b.
            cursor.Take(nullptr);
            if (cursor.Peek() != '"')
              break;
          }
          cursor.Take(&name);
        }
      } else if (cursor.Peek() == '[') {
        cursor.Take(nullptr);
        while (!cursor.AtEnd() && cursor.Peek() != ']')
          cursor.Take(&name);
        if (!cursor.AtEnd())
          cursor.Take(nullptr);
      } else {
        while (!cursor.AtEnd() && IsNameByte(cursor.Peek()))
          cursor.Take(&name);
      }
      out += '?';
      // Each named marker adds its own parameter, so a name used twice gives two, in the order of
      // their ? marks.
      if (createParams && !name.empty())
        Add().SetName(name);
    } else if (c == ';') {
      cursor.Take(nullptr);
      cursor.CopyBlanksAndComments(out);
      break;
    } else {
      cursor.Take(&out);
    }
  }
  cursor.Store(position);
  return out;
}

} // namespace qorvan
