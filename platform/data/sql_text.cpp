/*
 * Reads just enough SQL to name the single table of a query and to turn its ORDER BY into an index
 * definition. Tokens splits the text into a flat list in which comments vanish and each token
 * carries its parenthesis depth; both public functions then look for keywords at depth 0, which
 * hides subqueries and function arguments. Text that does not fit gives an empty name or a null
 * index, not an error.
 */
#include "platform/data/sql_text.h"

#include <cctype>

namespace platform {

namespace {

enum class TTokenKind { Word, Name, Number, Symbol };

struct TToken {
  TTokenKind Kind;
  std::string Text; // a quoted or bracketed name without its quotes
  // Both parentheses of a pair carry the outer depth: in F(X), F and the parentheses have 0 and X
  // has 1.
  int Depth;        // parentheses open before the token
};

bool IsWordChar(unsigned char c) {
  // The dot keeps T.Name and 1.5 in one token; bytes from 128 up keep accented letters inside a
  // word.
  return std::isalnum(c) || c == '_' || c == '.' || c >= 128;
}

bool SameWord(const TToken& token, const char* word) {
  // A quoted "ORDER" is a Name and so never counts as a keyword. `word` must be in upper case,
  // since just the token's letters are folded.
  if (token.Kind != TTokenKind::Word)
    return false;
  size_t i = 0;
  for (; word[i] != 0; ++i)
    if (i >= token.Text.size() || std::toupper(static_cast<unsigned char>(token.Text[i])) != word[i])
      return false;
  return i == token.Text.size();
}

std::vector<TToken> Tokens(const std::string& sql) {
  std::vector<TToken> tokens;
  int depth = 0;
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (c <= ' ') {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      i = sql.find_first_of("\r\n", i);
      if (i == std::string::npos)
        i = n;
    } else if (sql.compare(i, 2, "/*") == 0) {
      // Starting two characters on keeps the opener's own star from counting as part of the close.
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string::npos ? n : close + 2;
    } else if (c == '\'' || c == '"' || c == '[') {
      const char closing = c == '[' ? ']' : static_cast<char>(c);
      std::string text;
      size_t j = i + 1;
      for (; j < n; ++j) {
        if (sql[j] == closing) {
          // A doubled quote is one literal quote, so 'it''s' stays one token.
          if (closing != ']' && j + 1 < n && sql[j + 1] == closing) {
            text += closing;
            ++j;
            continue;
          }
          break;
        }
        text += sql[j];
      }
      // A quoted text is a value; "name" and [name] are names.
      tokens.push_back({c == '\'' ? TTokenKind::Symbol : TTokenKind::Name, c == '\'' ? "'" : text, depth});
      i = j < n ? j + 1 : n;
    } else if (IsWordChar(c)) {
      size_t j = i;
      while (j < n && IsWordChar(static_cast<unsigned char>(sql[j])))
        ++j;
      std::string text = sql.substr(i, j - i);
      const bool number = std::isdigit(c) != 0;
      tokens.push_back({number ? TTokenKind::Number : TTokenKind::Word, text, depth});
      i = j;
    } else {
      if (c == ')')
        --depth;
      tokens.push_back({TTokenKind::Symbol, std::string(1, static_cast<char>(c)), depth});
      if (c == '(')
        ++depth;
      ++i;
    }
  }
  return tokens;
}

// The last part of a qualified word (T.Name gives Name).
std::string LastPart(const std::string& text) {
  const size_t dot = text.find_last_of('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

bool EndsFromClause(const TToken& token) {
  // A comma after one of these words does not separate tables, as in from A order by X, Y.
  for (const char* word : {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "TOP"})
    if (SameWord(token, word))
      return true;
  return token.Kind == TTokenKind::Symbol && token.Text == ";";
}

} // namespace

std::string GetTableNameFromSQL(const std::string& sql) {
  const std::vector<TToken> tokens = Tokens(sql);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Depth != 0 || !SameWord(tokens[i], "FROM"))
      continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].Depth != 0)
      return {};
    const TToken& table = tokens[i + 1];
    if (table.Kind != TTokenKind::Word && table.Kind != TTokenKind::Name)
      return {};
    for (size_t j = i + 2; j < tokens.size() && !EndsFromClause(tokens[j]); ++j) {
      if (tokens[j].Depth != 0)
        continue;
      // A comma or JOIN at depth 0 means more than one table, so no single name can be given.
      if ((tokens[j].Kind == TTokenKind::Symbol && tokens[j].Text == ",") || SameWord(tokens[j], "JOIN"))
        return {};
    }
    // The word dbo.Orders gives Orders, while a quoted name may itself contain a dot and is kept
    // whole.
    return table.Kind == TTokenKind::Word ? LastPart(table.Text) : table.Text;
  }
  return {};
}

std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& sql,
                                              const std::vector<std::string>& columnNames) {
  const std::vector<TToken> tokens = Tokens(sql);
  // Stays at the token count when there is no ORDER BY. The loop does not stop at a match, so the
  // last one at depth 0 wins.
  size_t start = tokens.size();
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i].Depth == 0 && SameWord(tokens[i], "ORDER") && SameWord(tokens[i + 1], "BY"))
      start = i + 2;
  if (start >= tokens.size())
    return nullptr;
  auto index = std::make_unique<TIndexDef>();
  size_t i = start;
  while (i < tokens.size()) {
    const TToken& column = tokens[i];
    std::string name;
    if (column.Depth != 0)
      return nullptr;
    if (column.Kind == TTokenKind::Number) {
      size_t position = 0;
      // A number is a 1-based column position: with columns ID and NAME, 2 gives NAME. Testing the
      // range before each further digit keeps position from overflowing, and a dot, as in 1.5, is
      // refused.
      for (char c : column.Text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || position > columnNames.size())
          return nullptr;
        position = position * 10 + static_cast<size_t>(c - '0');
      }
      if (position < 1 || position > columnNames.size())
        return nullptr;
      name = columnNames[position - 1];
    } else if (column.Kind == TTokenKind::Name) {
      name = column.Text;
    } else if (column.Kind == TTokenKind::Word) {
      name = LastPart(column.Text);
    } else {
      return nullptr;
    }
    ++i;
    bool descending = false;
    if (i < tokens.size() && (SameWord(tokens[i], "ASC") || SameWord(tokens[i], "DESC"))) {
      descending = SameWord(tokens[i], "DESC");
      ++i;
    }
    index->Fields += (index->Fields.empty() ? "" : ";") + name;
    if (descending)
      index->DescFields += (index->DescFields.empty() ? "" : ";") + name;
    if (i >= tokens.size() || (tokens[i].Kind == TTokenKind::Symbol && tokens[i].Text == ";"))
      break;
    if (SameWord(tokens[i], "TOP") || SameWord(tokens[i], "LOCALE"))
      break;
    // Anything else after the column, such as the parenthesis in Upper(Name), makes it an
    // expression that field names cannot describe, so the whole order is given up.
    if (tokens[i].Kind != TTokenKind::Symbol || tokens[i].Text != ",")
      return nullptr;
    ++i;
  }
  if (index->Fields.empty())
    return nullptr;
  return index;
}

} // namespace platform
