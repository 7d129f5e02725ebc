// Random statements run side by side on QORVAN and on SQLite over the same tables: the rows of every
// SELECT and the rows affected by every change must agree. The statements keep to what both engines
// define alike: integer columns and short upper-case texts without NULLs (NULL rules, AVG, case and
// collation differ by design), case-sensitive LIKE, and TOP only over a total order. They reach the
// optimiser's paths a hand-written case rarely combines: index ranges under AND, OR and NOT, IN lists
// and IN sub-selects, joins of two and three tables, outer joins, grouping with HAVING, DISTINCT, the
// four set operations, ORDER BY with TOP and on expressions, text and number functions, and changes in
// between that move rows across the indexes.

#include "engine/index/shared_index_file.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "programs/qsql/qsql_output.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qorvan {
namespace sqlite_agreement_test {

// Mirrors the CREATE TABLE texts in the test body, which are written by hand: a column added or
// renamed there has to change here too, or the maker draws names that the tables lack.
struct TTableShape {
  const char* Name;
  // Change() assigns only the columns from index 1 on, so a table needs at least two of them here.
  std::vector<std::string> IntegerColumns; // the first is the key where the table has one
  const char* TextColumn;                  // nullptr: none
};

// Positions matter: Select() takes kTables[0] for A and kTables[1] for B, and AnyTable() draws an
// index from 0 to 2.
const TTableShape kTables[] = {
    {"A", {"id", "g", "v"}, "s"},
    {"B", {"id", "a", "w"}, "t"},
    {"C", {"k", "x"}, nullptr},
};

// A statement in each engine's words (TOP against LIMIT, and some function names), and how to compare it.
struct TCase {
  // Rows are sorted on both sides before they are compared, OrderedRows are compared as they come,
  // and a Change compares only the number of rows affected.
  enum class TKind { Rows, OrderedRows, Change };
  std::string Qorvan, Sqlite;
  // A case built from two texts alone, as in Select() cases 17 and 18, is therefore compared
  // without regard to order.
  TKind Kind = TKind::Rows;
};

// Draws every choice from one generator, so the seed and the sequence of calls settle the
// statements. One more draw anywhere shifts all that follow. The operands of + may be evaluated in
// either order and the library distributions are not portable, so a seed repeats its statements on
// the same build, not necessarily on another.
class TStatementMaker {
public:
  explicit TStatementMaker(uint32_t seed) : FRandom(seed) {}

  // Both ends are included, and low must not exceed high.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(FRandom) < p; }
  // The list must not be empty, as the upper bound would become -1. The answer refers into the
  // caller's list and lives only as long as that does.
  template <typename T> const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Between(0, static_cast<int>(items.size()) - 1))];
  }
  const TTableShape& AnyTable() { return kTables[Between(0, 2)]; }

  // One to three letters out of A, B and C give only 3 + 9 + 27 = 39 different words, so that
  // equality, joins and grouping on text find matches. A word is never empty, which this engine
  // would take for a NULL.
  std::string Word() {
    std::string word;
    for (int i = Between(1, 3); i > 0; --i)
      word += static_cast<char>('A' + Between(0, 2));
    return word;
  }

  std::string Column(const TTableShape& table, const std::string& alias = "") {
    return (alias.empty() ? "" : alias + ".") + Pick(table.IntegerColumns);
  }
  std::string Constant() { return std::to_string(Between(-10, 25)); }

  // Builds a condition recursively. AND, OR, NOT and sub-selects are open only below depth 2, so
  // nesting ends there and a condition has at most four branches joined by AND and OR.
  std::string Condition(const TTableShape& table, const std::string& alias = "", int depth = 0) {
    // The parentheses keep the grouping when a caller puts " AND " before or after: without them,
    // x.id = y.a AND p OR q would let q pass rows that do not join.
    if (depth < 2 && Chance(0.25))
      return "(" + Condition(table, alias, depth + 1) + (Chance(0.5) ? " AND " : " OR ") +
             Condition(table, alias, depth + 1) + ")";
    if (depth < 2 && Chance(0.07))
      return "NOT (" + Condition(table, alias, depth + 1) + ")";
    static const std::vector<std::string> kComparisons{"=", "<>", "<", "<=", ">", ">="};
    // One draw picks the form by ranges: 0.5 to 0.6, for example, gives an IN list. A range whose
    // extra test fails falls through to a later form: for table C, which has no text, 0.6 to 0.75
    // becomes a sub-select, or a comparison of two columns at depth 2.
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    if (r < 0.4)
      return Column(table, alias) + " " + Pick(kComparisons) + " " + Constant();
    if (r < 0.5) {
      // The upper bound is built from the lower one, so the range is never reversed: low 20 with a
      // width of 8 gives BETWEEN 20 AND 28.
      const int low = Between(-10, 25);
      return Column(table, alias) + " BETWEEN " + std::to_string(low) + " AND " +
             std::to_string(low + Between(0, 8));
    }
    if (r < 0.6) {
      // One to four constants; repeats are possible and must not repeat rows.
      std::string list = Constant();
      for (int i = Between(0, 3); i > 0; --i)
        list += ", " + Constant();
      return Column(table, alias) + " IN (" + list + ")";
    }
    if (r < 0.75 && table.TextColumn != nullptr) {
      const std::string text = (alias.empty() ? "" : alias + ".") + table.TextColumn;
      const double k = std::uniform_real_distribution<double>(0, 1)(FRandom);
      // A prefix pattern of one or two letters: the word CAB gives LIKE 'CA%'.
      if (k < 0.4)
        return text + " LIKE '" + Word().substr(0, 2) + "%'";
      if (k < 0.6)
        return text + " LIKE '%" + std::string(1, static_cast<char>('A' + Between(0, 2))) + "'";
      // The underscore stands for exactly one character, so only two-letter texts can match.
      if (k < 0.7)
        return text + " LIKE '" + std::string(1, static_cast<char>('A' + Between(0, 2))) + "_'";
      return text + " " + Pick(kComparisons) + " '" + Word() + "'";
    }
    if (r < 0.85 && depth < 2) {
      const TTableShape* other = &AnyTable();
      // Comparing addresses works because AnyTable() answers references into kTables, not copies.
      while (other == &table)
        other = &AnyTable();
      // Depth 2 for the inner condition stops it from opening a sub-select of its own. Its columns
      // carry no alias, so a name that both tables have, such as id, means the inner table's.
      return Column(table, alias) + (Chance(0.2) ? " NOT IN" : " IN") + " (SELECT " + Column(*other) +
             " FROM " + other->Name + " WHERE " + Condition(*other, "", 2) + ")";
    }
    // The two columns may turn out the same, which makes the comparison true or false for every
    // row.
    return Column(table, alias) + " " + Pick(kComparisons) + " " + Column(table, alias);
  }

  // Twenty equally likely shapes, the default being number 19. Table and where are drawn before
  // the switch, even for the shapes over fixed tables that leave them unused.
  TCase Select() {
    const TTableShape& table = AnyTable();
    const std::string name = table.Name;
    // Carries its own leading " WHERE ", so the shapes can append it whether it is empty or not.
    const std::string where = Chance(0.85) ? " WHERE " + Condition(table) : "";
    const auto same = [](const std::string& text, TCase::TKind kind = TCase::TKind::Rows) {
      return TCase{text, text, kind};
    };
    switch (Between(0, 19)) {
    case 0: {
      std::vector<std::string> columns = table.IntegerColumns;
      if (table.TextColumn != nullptr)
        columns.push_back(table.TextColumn);
      std::shuffle(columns.begin(), columns.end(), FRandom);
      // Cutting a shuffled list gives a random choice without repeats. The limit follows the
      // table: one to three columns for A, one or two for C.
      columns.resize(static_cast<size_t>(Between(1, std::min(3, static_cast<int>(columns.size())))));
      return same("SELECT " + Join(columns) + " FROM " + name + where);
    }
    case 1:
      return same("SELECT DISTINCT " + Column(table) + (Chance(0.5) ? ", " + Column(table) : "") + " FROM " +
                  name + where);
    case 2: {
      const std::string group = Column(table), value = Column(table);
      return same("SELECT " + group + ", COUNT(*), SUM(" + value + "), MIN(" + value + "), MAX(" + value +
                  ") FROM " + name + where + " GROUP BY " + group +
                  (Chance(0.3) ? " HAVING COUNT(*) > " + std::to_string(Between(0, 3)) : ""));
    }
    case 3: {
      // Without GROUP BY there is one row even when nothing matches; MIN and MAX are then NULL,
      // which CanonicalValue() spells alike for both engines.
      const std::string value = Column(table);
      return same("SELECT COUNT(*), MIN(" + value + "), MAX(" + value + ") FROM " + name + where);
    }
    case 4:
      return same("SELECT x.id, y.id, y.w FROM A x, B y WHERE x.id = y.a AND " + Condition(kTables[0], "x") +
                  (Chance(0.5) ? " AND " + Condition(kTables[1], "y") : ""));
    case 5:
      // The condition names only x. One on y would reject the rows that the outer join fills with
      // NULLs, and so hide them from the comparison.
      return same("SELECT x.id, x.v, y.w FROM A x LEFT OUTER JOIN B y ON y.a = x.id WHERE " +
                  Condition(kTables[0], "x"));
    case 6: {
      static const std::vector<std::string> kMerges{"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
      // Both sides select a single integer column, so any two tables fit together, including a
      // table with itself.
      const TTableShape& second = AnyTable();
      return same("SELECT " + Column(table) + " FROM " + name + where + " " + Pick(kMerges) + " SELECT " +
                  Column(second) + " FROM " + second.Name + " WHERE " + Condition(second));
    }
    case 7: {
      // Every column in the order makes it total, so that TOP keeps the same rows on both sides.
      std::vector<std::string> keys = table.IntegerColumns;
      std::shuffle(keys.begin(), keys.end(), FRandom);
      // C has no key, but two of its rows that tie on both columns also print alike, so it does
      // not matter which one TOP keeps.
      std::string order;
      for (const std::string& key : keys)
        order += (order.empty() ? "" : ", ") + key + (Chance(0.3) ? " DESC" : "");
      const std::string text =
          "SELECT " + Join(table.IntegerColumns) + " FROM " + name + where + " ORDER BY " + order;
      const std::string count = std::to_string(Between(0, 6));
      return {text + " TOP " + count, text + " LIMIT " + count, TCase::TKind::OrderedRows};
    }
    case 8: {
      const std::string group = Column(table);
      // Each group value occurs once, so ordering by it leaves no ties.
      return same("SELECT " + group + ", COUNT(*) FROM " + name + where + " GROUP BY " + group +
                      " ORDER BY " + group,
                  TCase::TKind::OrderedRows);
    }
    case 9: {
      const std::string value = Column(table);
      return same("SELECT " + value + ", " + value + " + " + Constant() + ", " + value + " * 2 FROM " + name +
                  where);
    }
    case 10:
      return same("SELECT x.g, COUNT(*), SUM(y.w), MAX(y.id) FROM A x, B y WHERE x.id = y.a AND " +
                  Condition(kTables[0], "x") + " GROUP BY x.g");
    case 11:
      return same("SELECT x.id, y.id, z.x FROM A x, B y, C z WHERE x.id = y.a AND z.k = x.g AND " +
                  Condition(kTables[1], "y"));
    case 12:
      // With so few different words a join on text matches very many pairs; the bound on x.id
      // keeps the result small on the large seeds.
      return same("SELECT x.s, y.t FROM A x, B y WHERE x.s = y.t AND x.id < " +
                  std::to_string(Between(1, 40)) + " AND " + Condition(kTables[1], "y"));
    case 13: {
      // C falls back to its integer k. DISTINCT on the only ordering column makes the order total.
      const std::string column = table.TextColumn != nullptr ? table.TextColumn : "k";
      return same("SELECT DISTINCT " + column + " FROM " + name + where + " ORDER BY " + column,
                  TCase::TKind::OrderedRows);
    }
    case 14: {
      const std::string group = Column(table);
      const std::string text = "SELECT " + group + ", COUNT(*) FROM " + name + where + " GROUP BY " + group +
                               " ORDER BY " + group + " DESC";
      const std::string count = std::to_string(Between(1, 5));
      return {text + " TOP " + count, text + " LIMIT " + count, TCase::TKind::OrderedRows};
    }
    case 15: {
      const std::string first = Column(table), second = Column(table);
      // A negative constant gives text such as id - -5. The space after the minus sign is needed,
      // since two adjacent ones would start an SQL comment.
      return same("SELECT " + first + " FROM " + name + " WHERE " + first + " + " + second + " > " +
                  Constant() + " AND " + first + " - " + Constant() + " < " + second + " * 2");
    }
    case 16:
      return same("SELECT SUM(v * 2 + g), MIN(v - g), MAX(s), MIN(s), COUNT(s) FROM A WHERE " +
                  Condition(kTables[0]));
    case 17: {
      // Each pair holds one function in both dialects, so the columns stay in step while the two
      // lists grow.
      std::vector<std::pair<std::string, std::string>> chosen;
      for (int i = Between(1, 4); i > 0; --i)
        chosen.push_back(TextFunction());
      std::string qorvan, sqlite;
      for (const auto& [q, l] : chosen) {
        qorvan += ", " + q;
        sqlite += ", " + l;
      }
      // Drawn once and used in both texts; a second draw would ask the engines different
      // questions.
      const std::string condition = Condition(kTables[0]);
      return {"SELECT id" + qorvan + " FROM A WHERE " + condition,
              "SELECT id" + sqlite + " FROM A WHERE " + condition};
    }
    case 18: {
      const auto [qorvan, sqlite] = TextFunction();
      static const std::vector<std::string> kComparisons{"=", "<", ">="};
      // Decides by the start of the text whether the function yields a number, and so whether to
      // compare it with a number or a quoted word. A new numeric function in TextFunction() needs
      // its prefix here.
      const bool number = qorvan.starts_with("LENGTH") || qorvan.starts_with("POS") ||
                          qorvan.starts_with("ABS") || qorvan.starts_with("MOD");
      const std::string test =
          " " + Pick(kComparisons) + " " + (number ? std::to_string(Between(-1, 3)) : "'" + Word() + "'");
      return {"SELECT id, s FROM A WHERE " + qorvan + test, "SELECT id, s FROM A WHERE " + sqlite + test};
    }
    default: {
      const auto [qorvan, sqlite] = TextFunction();
      const std::string condition = Condition(kTables[0]);
      // The drawn expression can tie on many rows; the key id after it settles their order.
      return {"SELECT " + qorvan + " AS X, id FROM A WHERE " + condition + " ORDER BY X, id",
              "SELECT " + sqlite + " AS X, id FROM A WHERE " + condition + " ORDER BY X, id",
              TCase::TKind::OrderedRows};
    }
    }
  }

  // A function of table A's columns in each engine's words.
  std::pair<std::string, std::string> TextFunction() {
    // Start positions begin at 1, as SQLite's substr counts a negative start from the end, and the
    // divisor begins at 1 to keep zero out of MOD. Lengths may be 0: the empty text that results
    // is read as NULL on both sides.
    const std::string n = std::to_string(Between(0, 4)), from = std::to_string(Between(1, 4)),
                      length = std::to_string(Between(0, 3)), divisor = std::to_string(Between(1, 5));
    const std::string letter(1, static_cast<char>('A' + Between(0, 2)));
    switch (Between(0, 10)) {
    case 0:
      return {"UPPER(s)", "upper(s)"};
    case 1:
      return {"LOWER(s)", "lower(s)"};
    case 2:
      return {"LENGTH(s)", "length(s)"};
    case 3:
      return {"LEFT(s, " + n + ")", "substr(s, 1, " + n + ")"};
    case 4:
      return {"SUBSTRING(s FROM " + from + " FOR " + length + ")", "substr(s, " + from + ", " + length + ")"};
    case 5:
      return {"s + '" + letter + "'", "s || '" + letter + "'"};
    case 6:
      // The arguments change places: POS names the letter first, instr the text.
      return {"POS('" + letter + "' IN s)", "instr(s, '" + letter + "')"};
    case 7:
      return {"ABS(v)", "abs(v)"};
    case 8:
      // Strips every leading and trailing copy of the letter: with A, the text ABA becomes B and
      // AA becomes empty.
      return {"TRIM(BOTH '" + letter + "' FROM s)", "trim(s, '" + letter + "')"};
    case 9:
      return {"MOD(v, " + divisor + ")", "v % " + divisor};
    default:
      return {"LOWER(s) + UPPER(LEFT(s, " + n + "))", "lower(s) || upper(substr(s, 1, " + n + "))"};
    }
  }

  // About 35% of the changes update an integer column, 20% delete, 20% copy rows into C, 10%
  // update a text and 15% insert one row. For C, which has no text, the share of text updates goes
  // to the single insert.
  TCase Change() {
    const TTableShape& table = AnyTable();
    const std::string name = table.Name;
    const double r = std::uniform_real_distribution<double>(0, 1)(FRandom);
    std::string text;
    if (r < 0.35) {
      // Starts at index 1 to leave the first column alone: a changed id in A or B could collide
      // with another row's primary key.
      const std::string column = table.IntegerColumns[static_cast<size_t>(
          Between(1, static_cast<int>(table.IntegerColumns.size()) - 1))];
      const int form = Between(0, 2);
      const std::string value = form == 0   ? column + " + " + std::to_string(Between(-3, 3))
                                : form == 1 ? Constant()
                                            : Column(table) + " * 2";
      text = "UPDATE " + name + " SET " + column + " = " + value + " WHERE " + Condition(table);
    } else if (r < 0.55) {
      text = "DELETE FROM " + name + " WHERE " + Condition(table);
    } else if (r < 0.75) {
      // C has no primary key, so copied rows cannot clash. The source may be C itself, in which
      // case the statement reads the table it is adding to.
      text = "INSERT INTO C SELECT " + Column(table) + ", " + Column(table) + " FROM " + name + " WHERE " +
             Condition(table);
    } else if (r < 0.85 && table.TextColumn != nullptr) {
      text = "UPDATE " + name + " SET " + table.TextColumn + " = '" + Word() + "' WHERE " + Condition(table);
    } else {
      text = "INSERT INTO C VALUES (" + Constant() + ", " + Constant() + ")";
    }
    return {text, text, TCase::TKind::Change};
  }

private:
  // A separator goes before each item except the first, so an empty list gives an empty text.
  static std::string Join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
      text += (text.empty() ? "" : ", ") + item;
    return text;
  }

  std::mt19937 FRandom;
};

// A value as both sides are compared: a number in one spelling whatever its type, else the text. An
// empty text is a NULL to this engine.
std::string CanonicalValue(const std::string& value) {
  // Takes in both spellings of a missing value, so an empty text on one side agrees with a NULL on
  // the other.
  if (value.empty() || value == "\\N")
    return "\\N";
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // Anything left after the number makes the whole value a text. The leading quote keeps texts
  // apart from numbers: ABC becomes 'ABC.
  if (end == nullptr || *end != '\0')
    return "'" + value;
  char text[40];
  // Fifteen significant digits give 12 and 12.0 the same spelling, 12, and drop the noise in a
  // double's last digits.
  std::snprintf(text, sizeof text, "%.15g", number);
  return text;
}

// Reads back what PrintResultRows() writes, and so depends on its layout: one heading line, then a
// line for each row with tabs between the values. The rows come out in the same form as those of
// SqliteRows().
std::vector<std::string> QorvanRows(TDataCursor& result) {
  std::ostringstream out;
  PrintResultRows(result, out);
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line); // the column names
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    std::string row;
    size_t start = 0;
    // Takes one field per pass: 7, a tab and AB give first 7, then AB with no tab found, and the
    // row 7|'AB|.
    for (size_t tab = line.find('\t');; tab = line.find('\t', start)) {
      row += CanonicalValue(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)) +
             "|";
      // Must come before start moves on: npos + 1 wraps round to 0, and the line would be read
      // again without end.
      if (tab == std::string::npos)
        break;
      start = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

class SqliteAgreement : public test::SqlFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
  SqliteAgreement() {
    // Runs after the SqlFixture constructor, which has already called UseTestIndexFile() and
    // opened the directory.
    InstallSharedIndexFile();
    EXPECT_EQ(sqlite3_open(":memory:", &FSqlite), SQLITE_OK);
    // SQLite's LIKE ignores the case of ASCII letters by default. The setting belongs to the
    // connection, so it has to follow the open.
    SqliteRun("PRAGMA case_sensitive_like = ON");
  }
  // SqliteRows() finalizes each statement it prepares, which lets the close succeed: sqlite3_close
  // refuses while any is left.
  ~SqliteAgreement() override { sqlite3_close(FSqlite); }

  void SqliteRun(const std::string& text) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(FSqlite, text.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << text << ": " << (message != nullptr ? message : "");
    // SQLite allocates the message, so its own function must free it; a null pointer is accepted.
    sqlite3_free(message);
  }
  // Runs a definition or row on both engines.
  void Both(const std::string& text) {
    const test::TSqlError error = Run(text);
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    SqliteRun(text);
  }

  // Runs the text to its end, so it serves changes as well as SELECTs; a change simply yields no
  // rows.
  std::vector<std::string> SqliteRows(const std::string& text, int& changed) {
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null. Stepping it then reports misuse, so the loop
    // ends at once, and finalizing null does nothing.
    EXPECT_EQ(sqlite3_prepare_v2(FSqlite, text.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << text << ": " << sqlite3_errmsg(FSqlite);
    std::vector<std::string> rows;
    int step = SQLITE_ERROR;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* value = sqlite3_column_text(statement, i);
        row += (sqlite3_column_type(statement, i) == SQLITE_NULL
                    ? std::string("\\N")
                    : CanonicalValue(reinterpret_cast<const char*>(value))) +
               "|";
      }
      rows.push_back(row);
    }
    EXPECT_EQ(step, SQLITE_DONE) << text << ": " << sqlite3_errmsg(FSqlite);
    sqlite3_finalize(statement);
    // SQLite keeps the count of the latest INSERT, UPDATE or DELETE, so after a SELECT this is an
    // older number; the test uses it only for changes.
    changed = sqlite3_changes(FSqlite);
    return rows;
  }

  sqlite3* FSqlite = nullptr;
};

// Gives the full count but at most 12 rows, to keep a failure message readable.
std::string Shown(const std::vector<std::string>& rows) {
  std::string text = std::to_string(rows.size()) + " rows:";
  for (size_t i = 0; i < rows.size() && i < 12; ++i)
    text += " " + rows[i];
  return text;
}

// Fills the same tables on both engines, then sends each the same 250 statements at most. Changes
// stay in place, so later SELECTs also check the state, and the indexes, that earlier changes left
// behind.
TEST_P(SqliteAgreement, RowsAndChangesAgreeWithSqlite) {
  TStatementMaker maker(GetParam());
  Both("CREATE TABLE A (id INTEGER, g INTEGER, v INTEGER, s VARCHAR(10), PRIMARY KEY (id))");
  Both("CREATE TABLE B (id INTEGER, a INTEGER, w INTEGER, t VARCHAR(10), PRIMARY KEY (id))");
  Both("CREATE TABLE C (k INTEGER, x INTEGER)");
  for (const char* index :
       {"IA_G ON A (g)", "IA_V ON A (v)", "IA_S ON A (s)", "IB_A ON B (a)", "IB_W ON B (w)", "IC_K ON C (k)"})
    Both(std::string("CREATE INDEX ") + index);
  // Every third seed fills index pages past one level. The rows go in as one transaction.
  const int scale = GetParam() % 3 == 0 ? 12 : 1;
  // Only this engine gets the transaction: Run() does not reach SQLite, which commits each row to
  // memory on its own.
  EXPECT_EQ(Run("START TRANSACTION").Code, 0);
  // The row count is drawn once, in the loop's start. Ids stop one short of it: 19 to 119 rows at
  // scale 1, 239 to 1439 at scale 12.
  for (int id = 1, rows = maker.Between(20, 120) * scale; id < rows; ++id)
    Both("INSERT INTO A VALUES (" + std::to_string(id) + ", " + std::to_string(maker.Between(0, 9)) + ", " +
         std::to_string(maker.Between(-20, 20)) + ", '" + maker.Word() + "')");
  // Column a reaches past the highest id in A and can be 0, so some rows of B have no partner,
  // while some of A may have none or several.
  for (int id = 1, rows = maker.Between(20, 160) * scale; id < rows; ++id)
    Both("INSERT INTO B VALUES (" + std::to_string(id) + ", " +
         std::to_string(maker.Between(0, 130 * scale)) + ", " + std::to_string(maker.Between(0, 15)) + ", '" +
         maker.Word() + "')");
  // C may start out empty, which tests joins and sub-selects over no rows.
  for (int i = maker.Between(0, 40); i > 0; --i)
    Both("INSERT INTO C VALUES (" + maker.Constant() + ", " + std::to_string(maker.Between(-5, 5)) + ")");
  EXPECT_EQ(Run("COMMIT").Code, 0);

  int disagreements = 0;
  // Stops after five disagreements: once a change has gone differently the tables differ, and
  // later statements would mostly repeat the same failure.
  for (int i = 0; i < 250 && disagreements < 5; ++i) {
    const TCase statement = maker.Chance(0.15) ? maker.Change() : maker.Select();
    int changed = 0;
    std::vector<std::string> expected = SqliteRows(statement.Sqlite, changed);
    TQueryStatement& qorvan = NewStatement();
    // Declared outside the lambda because the rows are read after the call; it stays null if the
    // statement raises an error or yields no cursor.
    TDataCursor* result = nullptr;
    const test::TSqlError error = test::CatchSqlError([&] {
      qorvan.PrepareStatement(statement.Qorvan);
      std::string plan;
      qorvan.ExecuteStatement(result, {}, false, plan);
    });
    // The maker is meant to write only statements valid on both engines, so any engine error
    // counts as a disagreement.
    if (error.Code != 0) {
      ADD_FAILURE() << statement.Qorvan << "\n  QORVAN: " << error.Text;
      ++disagreements;
    } else if (statement.Kind == TCase::TKind::Change) {
      if (qorvan.RowsAffected() != changed) {
        ADD_FAILURE() << statement.Qorvan << "\n  QORVAN changed " << qorvan.RowsAffected() << ", SQLite "
                      << changed;
        ++disagreements;
      }
    } else {
      std::vector<std::string> rows = result != nullptr ? QorvanRows(*result) : std::vector<std::string>{};
      if (statement.Kind == TCase::TKind::Rows) {
        // Sorting drops the order but keeps repeats, so a row that comes once too often still
        // shows.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
      }
      if (rows != expected) {
        ADD_FAILURE() << statement.Qorvan << "\n  QORVAN " << Shown(rows) << "\n  SQLite " << Shown(expected);
        ++disagreements;
      }
    }
    // Frees the statement only after its result has been read. The first pass also frees those
    // that Run() left from filling the tables.
    statements.clear();
  }
}

// Seeds 3 and 6 divide by three and so run on the tables twelve times larger.
INSTANTIATE_TEST_SUITE_P(Seeds, SqliteAgreement, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace sqlite_agreement_test
} // namespace qorvan
