// Plan lines: every entry wrapped at 80 columns, and statement texts with their passwords masked.

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

#include <cctype>
#include <string_view>

namespace qorvan {

namespace {

constexpr int kPlanWidth = 80;

bool IsWrapChar(char c) {
  return c == ' ' || c == ',' || c == '-';
}

} // namespace

// A break goes after the last blank, comma or hyphen within the line's 80 columns (never inside
// quotes), which stays at the end of the line; break characters right after a break are dropped; an
// existing line break starts a new line by itself. A line with nowhere to break stays whole.
std::string WrapPlanText(std::string_view text) {
  std::string wrapped;
  const int length = static_cast<int>(text.size());
  const auto isBreakChar = [](char c) { return IsWrapChar(c) || c == '\r' || c == '\n'; };
  int lineStart = 0;
  int breakAt = -1;
  char quote = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\r' || c == '\n') {
      const int next = (c == '\r' && i + 1 < length && text[i + 1] == '\n') ? i + 2 : i + 1;
      wrapped.append(text.substr(lineStart, i - lineStart));
      wrapped.append("\r\n");
      lineStart = next;
      breakAt = -1;
      i = next - 1;
      continue;
    } else if (IsWrapChar(c) && (i - lineStart < kPlanWidth || breakAt < 0)) {
      // A line without a break before column 80 ends at its first one after it.
      breakAt = i;
    }
    if (i - lineStart >= kPlanWidth && breakAt >= 0) {
      wrapped.append(text.substr(lineStart, breakAt + 1 - lineStart));
      wrapped.append("\r\n");
      int next = breakAt + 1;
      while (next < length && isBreakChar(text[next]))
        ++next;
      // Everything after the break is read again from the new line's start, outside any quote (the
      // break lay outside one).
      lineStart = next;
      breakAt = -1;
      quote = 0;
      i = next - 1;
    }
  }
  if (lineStart < length)
    wrapped.append(text.substr(lineStart));
  return wrapped;
}

namespace {

// One lexical unit of a statement text: where it starts and ends, and whether it is a word or a
// single-quoted string.
struct TTextUnit {
  size_t Start = 0, End = 0;
  bool Word = false, String = false;
};

bool NextUnit(std::string_view text, size_t& position, TTextUnit& unit) {
  for (;;) {
    while (position < text.size() && static_cast<unsigned char>(text[position]) <= 32)
      ++position;
    if (text.compare(position, 2, "--") == 0) {
      while (position < text.size() && text[position] != '\r' && text[position] != '\n')
        ++position;
      continue;
    }
    if (text.compare(position, 2, "/*") == 0) {
      const size_t end = text.find("*/", position + 2);
      position = end == std::string_view::npos ? text.size() : end + 2;
      continue;
    }
    break;
  }
  if (position >= text.size())
    return false;
  unit = {};
  unit.Start = position;
  const char c = text[position];
  if (c == '\'' || c == '"' || c == '[') {
    const char close = c == '[' ? ']' : c;
    ++position;
    while (position < text.size()) {
      if (text[position] == close) {
        if (close != ']' && position + 1 < text.size() && text[position + 1] == close) {
          position += 2;
          continue;
        }
        ++position;
        break;
      }
      if (text[position] == '\r' || text[position] == '\n')
        break;
      ++position;
    }
    unit.String = c == '\'';
  } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
             static_cast<unsigned char>(c) >= 128) {
    while (position < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[position])) || text[position] == '_' ||
            static_cast<unsigned char>(text[position]) >= 128))
      ++position;
    unit.Word = true;
  } else {
    ++position;
  }
  unit.End = position;
  return true;
}

bool WordIs(std::string_view text, const TTextUnit& unit, std::string_view word) {
  if (!unit.Word || unit.End - unit.Start != word.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[unit.Start + i])) != word[i])
      return false;
  return true;
}

} // namespace

std::string MaskStatementPasswords(std::string_view text) {
  std::string masked;
  size_t copied = 0;
  size_t position = 0;
  TTextUnit unit;
  // The last two units before the current one.
  TTextUnit first, second;
  int seen = 0;
  while (NextUnit(text, position, unit)) {
    if (unit.String && seen >= 2 && WordIs(text, first, "ENCRYPTED") && WordIs(text, second, "WITH")) {
      masked.append(text.substr(copied, unit.Start - copied));
      masked.append("'*****'");
      copied = unit.End;
    }
    first = second;
    second = unit;
    ++seen;
  }
  masked.append(text.substr(copied));
  return masked;
}

void TDataQuery::AddPlanLine(const std::string& text) {
  if (!GeneratePlan())
    return;
  // Expression texts carry the text of their sub-selects, passwords included.
  FQueryStatement.FPlan.push_back(text.empty() ? std::string() : WrapPlanText(MaskStatementPasswords(text)));
}

} // namespace qorvan
