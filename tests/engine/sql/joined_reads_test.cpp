// Joined reads of SELECT statements: the walk over the join tree forwards and from the end against an
// oracle computed from the same rows, the join order chosen at execution (and kept for later runs
// only when its rating holds), and the case-insensitive join filter.

#include "engine/expr/exp_tree.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

namespace qorvan {
namespace joined_reads_test {

using test::SqlFixture;

// The first column of each source table in list order; empty for a table without a row (the
// all-null row of a LEFT OUTER join without a match).
using TCombination = std::vector<std::optional<int32_t>>;

class JoinedReads : public SqlFixture {
protected:
  static constexpr int kParts = 40;
  static constexpr int kMoves = 60;

  JoinedReads() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
  }
  // Result tables go before their folder does.
  ~JoinedReads() override { statements.clear(); }

  void Exec(const std::string& text) {
    const test::TSqlError error = Run(text);
    ASSERT_EQ(error.Code, 0) << text << ": " << error.Text;
  }

  // pecas: Code 1..40 with Grp = Code % 4; movs: Seq 1..60 with Item in 1..45 (some parts without a
  // move, some with two, some moves without a part) and Qtd 0..6; grupos: Grp 0..2 (group 3 has no
  // row).
  void CreateTables(bool indexes, bool indexOnPartGroup = false) {
    Exec("CREATE TABLE pecas (Code INTEGER, Grp INTEGER, PRIMARY KEY (Code))");
    Exec("CREATE TABLE movs (Seq INTEGER, Item INTEGER, Qtd INTEGER)");
    Exec("CREATE TABLE grupos (Grp INTEGER, Nome VARCHAR(10))");
    if (indexes) {
      Exec("CREATE INDEX ByItem ON movs (Item)");
      Exec("CREATE INDEX ByGrp ON grupos (Grp)");
    }
    if (indexOnPartGroup)
      Exec("CREATE INDEX PorGrupo ON pecas (Grp)");
    for (int32_t code = 1; code <= kParts; ++code)
      Exec("INSERT INTO pecas VALUES (" + std::to_string(code) + ", " + std::to_string(PartGroup(code)) +
           ")");
    for (int32_t i = 1; i <= kMoves; ++i)
      Exec("INSERT INTO movs VALUES (" + std::to_string(i) + ", " + std::to_string(MoveItem(i)) + ", " +
           std::to_string(MoveQtd(i)) + ")");
    for (int32_t grp = 0; grp < 3; ++grp)
      Exec("INSERT INTO grupos VALUES (" + std::to_string(grp) + ", 'g" + std::to_string(grp) + "')");
  }

  void DropTables() {
    statements.clear();
    for (const char* name : {"pecas", "movs", "grupos"})
      Exec(std::string("DROP TABLE ") + name);
  }

  static int32_t PartGroup(int32_t code) { return code % 4; }
  static int32_t MoveItem(int32_t i) { return (i * 7) % 45 + 1; }
  static int32_t MoveQtd(int32_t i) { return i % 7; }
  static std::optional<int32_t> GroupRow(int32_t grp) {
    return grp >= 0 && grp < 3 ? std::optional<int32_t>(grp) : std::nullopt;
  }

  static TCombination Current(const TDataQuery& query) {
    TCombination combination;
    for (const auto& table : query.SourceTables()) {
      const uint8_t* record = table->CurRecordBuffer();
      if (GetRecordNo(record) == 0) {
        combination.push_back(std::nullopt);
        continue;
      }
      uint8_t value[8] = {};
      bool blank = false;
      table->DataCursor()->GetField(1, record, value, blank);
      combination.push_back(blank ? std::nullopt : std::optional<int32_t>(GetInt32(value)));
    }
    return combination;
  }

  // The joined rows in the order the walk gives them: forwards, or from the end.
  static std::vector<TCombination> Walk(const TDataQuery& query, bool fromEnd) {
    std::vector<TCombination> rows;
    TSourceTable& driver = *query.MasterSourceTable();
    for (bool current = fromEnd ? driver.LastRecordRead() : driver.FirstRecordRead(); current;
         current = fromEnd ? driver.PriorRecordRead() : driver.NextRecordRead())
      rows.push_back(Current(query));
    return rows;
  }

  // Runs a prepared SELECT: its rows as qsql prints them (the heading first, the rows sorted, since the
  // driver decides their order) and the plan from the "Tables Involved" section on.
  static std::string RunSelect(TQueryStatement& statement, std::string& plan) {
    TDataCursor* result = nullptr;
    std::string text;
    statement.ExecuteStatement(result, {}, true, text);
    const size_t from = text.find("Tables Involved");
    const size_t to = text.find(std::string(80, '=') + "\r\n>>>>> ");
    plan = from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    std::istringstream lines(out.str());
    std::string heading;
    std::getline(lines, heading);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
      rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    std::string answer = heading + "\n";
    for (const std::string& row : rows)
      answer += row + "\n";
    return answer;
  }

  test::TempDir privateDir;
};

// Read from the end the walk gives the forward rows exactly reversed, and both give the oracle's rows:
// inner joins, LEFT OUTER joins with outer rows without a match, two joins from one table, a chain,
// and a cartesian join, with and without indexes on the joined columns.
TEST_F(JoinedReads, BackwardWalkIsTheForwardWalkReversed) {
  struct Case {
    const char* text;
    std::function<std::vector<TCombination>()> oracle;
  };
  const auto movesOf = [](int32_t code) {
    std::vector<int32_t> found;
    for (int32_t i = 1; i <= kMoves; ++i)
      if (MoveItem(i) == code)
        found.push_back(i);
    return found;
  };
  // Every part with each of its moves; a part without a move once, with the all-null move.
  const auto partsWithTheirMoves = [&] {
    std::vector<TCombination> rows;
    for (int32_t code = 1; code <= kParts; ++code) {
      for (int32_t i : movesOf(code))
        rows.push_back({code, i});
      if (movesOf(code).empty())
        rows.push_back({code, std::nullopt});
    }
    return rows;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM pecas INNER JOIN movs ON movs.Item = pecas.Code",
       [&] {
         std::vector<TCombination> rows;
         for (int32_t code = 1; code <= kParts; ++code)
           for (int32_t i : movesOf(code))
             rows.push_back({code, i});
         return rows;
       }},
      {"SELECT * FROM pecas LEFT OUTER JOIN movs ON movs.Item = pecas.Code", partsWithTheirMoves},
      // the single-table part of the ON condition: a filter with the index, join scan tokens without
      {"SELECT * FROM pecas LEFT OUTER JOIN movs ON movs.Item = pecas.Code AND movs.Qtd > 2",
       [&] {
         std::vector<TCombination> rows;
         for (int32_t code = 1; code <= kParts; ++code) {
           size_t before = rows.size();
           for (int32_t i : movesOf(code))
             if (MoveQtd(i) > 2)
               rows.push_back({code, i});
           if (rows.size() == before)
             rows.push_back({code, std::nullopt});
         }
         return rows;
       }},
      // reversed into a LEFT OUTER join driven by pecas
      {"SELECT * FROM movs RIGHT OUTER JOIN pecas ON movs.Item = pecas.Code", partsWithTheirMoves},
      {"SELECT * FROM pecas LEFT OUTER JOIN grupos ON grupos.Grp = pecas.Grp "
       "INNER JOIN movs ON movs.Item = pecas.Code",
       [&] {
         std::vector<TCombination> rows;
         for (int32_t code = 1; code <= kParts; ++code)
           for (int32_t i : movesOf(code))
             rows.push_back({code, GroupRow(PartGroup(code)), i});
         return rows;
       }},
      {"SELECT * FROM pecas INNER JOIN movs ON movs.Item = pecas.Code "
       "LEFT OUTER JOIN grupos ON grupos.Grp = movs.Qtd",
       [&] {
         std::vector<TCombination> rows;
         for (int32_t code = 1; code <= kParts; ++code)
           for (int32_t i : movesOf(code))
             rows.push_back({code, i, GroupRow(MoveQtd(i))});
         return rows;
       }},
      {"SELECT * FROM grupos, movs",
       [&] {
         std::vector<TCombination> rows;
         for (int32_t grp = 0; grp < 3; ++grp)
           for (int32_t i = 1; i <= kMoves; ++i)
             rows.push_back({grp, i});
         return rows;
       }},
  };
  for (bool indexes : {false, true}) {
    CreateTables(indexes);
    for (const Case& c : cases) {
      const std::string context = std::string(c.text) + (indexes ? " (indexes)" : " (no index)");
      const TDataQuery& query = *Prepare(c.text).DataQuery();
      // Backwards first: the join filters are built by whichever walk comes first.
      const std::vector<TCombination> backward = Walk(query, true);
      const std::vector<TCombination> forward = Walk(query, false);
      std::vector<TCombination> expected = c.oracle();
      std::vector<TCombination> sorted = forward;
      std::sort(expected.begin(), expected.end());
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected) << context;
      std::vector<TCombination> reversed(backward.rbegin(), backward.rend());
      EXPECT_EQ(reversed, forward) << context;
      // A second walk from the end reuses the filters and gives the same rows.
      EXPECT_EQ(Walk(query, true), backward) << context;
    }
    DropTables();
  }
}

// An empty driver table: forwards nothing is joined; from the end the join is initialised (its
// filter installed) before the walk reports no row.
TEST_F(JoinedReads, AnEmptyDriverInitialisesItsJoinsOnlyFromTheEnd) {
  CreateTables(true);
  Exec("CREATE TABLE vazia (Code INTEGER)");
  const TDataQuery& query =
      *Prepare("SELECT * FROM vazia INNER JOIN movs ON movs.Item = vazia.Code").DataQuery();
  TSourceTable& driver = *query.MasterSourceTable();
  ASSERT_EQ(driver.Joins().size(), 1u);
  EXPECT_FALSE(driver.FirstRecordRead());
  EXPECT_EQ(driver.Joins()[0]->JoinFilterHandle(), 0);
  EXPECT_FALSE(driver.LastRecordRead());
  EXPECT_NE(driver.Joins()[0]->JoinFilterHandle(), 0);
  EXPECT_FALSE(driver.PriorRecordRead());
}

// pecas (40 rows) is declared first, grupos (3 rows) is the smaller table. Made the driver, grupos is
// kept, for later runs too, when the join into pecas is served by an index as the declared one is;
// without that index the new order rates worse and the declared one is restored at every run. The
// rows are the same whatever the order.
TEST_F(JoinedReads, ASelectKeepsASmallerDriverOnlyWhenItsRatingHolds) {
  std::string expectedRows = "Code\tNome\n";
  {
    std::vector<std::string> rows;
    for (int32_t code = 1; code <= kParts; ++code)
      if (GroupRow(PartGroup(code)))
        rows.push_back(std::to_string(code) + "\tg" + std::to_string(PartGroup(code)));
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows)
      expectedRows += row + "\n";
  }
  const std::string tables = "Tables Involved\r\n---------------\r\n\r\n";
  const std::string pecasFirst = tables + "pecas (pecas) table opened shared, has 40 rows\r\n"
                                          "grupos (grupos) table opened shared, has 3 rows\r\n\r\n";
  const std::string gruposFirst = tables + "grupos (grupos) table opened shared, has 3 rows\r\n"
                                           "pecas (pecas) table opened shared, has 40 rows\r\n\r\n";
  const std::string canned = "Result Set Generation\r\n---------------------\r\n\r\n"
                             "Result set will be canned\r\n\r\n"
                             "Result set will consist of one or more rows\r\n\r\n";
  const std::string execution =
      "Join Execution\r\n--------------\r\n\r\n"
      "Costs ARE NOT being taken into account when executing this join\r\n"
      "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the \r\n"
      "optimizer to consider costs when optimizing this join\r\n\r\n";
  const std::string ordering = "Join Ordering\r\n-------------\r\n\r\n";
  const std::string pecasDrives =
      "The driver table is the pecas table (pecas)\r\n\r\n"
      "The pecas table (pecas) is joined to the grupos table (grupos) with the INNER \r\n"
      "JOIN expression:\r\n\r\npecas.Grp = grupos.Grp\r\n\r\n";
  const std::string gruposDrives =
      "The driver table is the grupos table (grupos)\r\n\r\n"
      "The grupos table (grupos) is joined to the pecas table (pecas) with the INNER \r\n"
      "JOIN expression:\r\n\r\ngrupos.Grp = pecas.Grp\r\n\r\n";
  const std::string attempt =
      "Optimizer will attempt to re-order the joins to a more optimal order\r\n"
      "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the \r\n"
      "optimizer to leave the joins in their declared order\r\n\r\n";
  const std::string optimal =
      "The joins are already in optimal order and cannot be optimized any further\r\n\r\n";
  const std::string optimised = "Optimized Join Ordering\r\n-----------------------\r\n\r\n";
  const auto filter = [](const char* text, const char* level) {
    return std::string("The expression:\r\n\r\n") + text + "\r\n\r\nis " + level + "\r\n\r\n";
  };
  struct Case {
    bool indexOnPartGroup;
    std::string firstPlan;
    std::string laterPlan;
  };
  const std::vector<Case> cases = {
      {true,
       pecasFirst + canned + ordering + pecasDrives + attempt + optimised + gruposDrives + execution +
           filter("grupos.Grp = pecas.Grp", "OPTIMIZED"),
       gruposFirst + canned + ordering + gruposDrives + attempt + optimal + execution +
           filter("grupos.Grp = pecas.Grp", "OPTIMIZED")},
      {false,
       pecasFirst + canned + ordering + pecasDrives + attempt + optimal + execution +
           filter("pecas.Grp = grupos.Grp", "OPTIMIZED"),
       pecasFirst + canned + ordering + pecasDrives + attempt + optimal + execution +
           filter("pecas.Grp = grupos.Grp", "OPTIMIZED")},
  };
  for (const Case& c : cases) {
    CreateTables(true, c.indexOnPartGroup);
    TQueryStatement& statement =
        Prepare("SELECT pecas.Code, grupos.Nome FROM pecas INNER JOIN grupos ON grupos.Grp = pecas.Grp");
    const std::string context = c.indexOnPartGroup ? "index on pecas.Grp" : "no index on pecas.Grp";
    std::string plan;
    EXPECT_EQ(RunSelect(statement, plan), expectedRows) << context;
    EXPECT_EQ(plan, c.firstPlan) << context;
    EXPECT_EQ(RunSelect(statement, plan), expectedRows) << context;
    EXPECT_EQ(plan, c.laterPlan) << context;
    EXPECT_EQ(statement.DataQuery()->MasterSourceTable()->TableName(),
              c.indexOnPartGroup ? "grupos" : "pecas")
        << context;
    DropTables();
  }
}

// A join comparing UPPER (or LOWER) of a column on both sides compares without regard to case, so a
// NOCASE index of the target serves it; UPPER against LOWER and a plain comparison keep the case.
TEST_F(JoinedReads, CaseConversionOnBothSidesMakesACaseInsensitiveJoinFilter) {
  const std::string select = "SELECT clientes.Nome, contatos.Fone FROM clientes INNER JOIN contatos ON ";
  const std::string matchedIgnoringCase = "Nome\tFone\nAna\t1\nAna\t4\nBruno\t2\nCARLOS\t3\nana\t1\nana\t4\n";
  struct Case {
    const char* on;
    const char* rows;
    const char* levelWithIndex;
  };
  const std::vector<Case> cases = {
      {"UPPER(contatos.Nome) = UPPER(clientes.Nome)", matchedIgnoringCase.c_str(), "OPTIMIZED"},
      {"LOWER(clientes.Nome) = LOWER(contatos.Nome)", matchedIgnoringCase.c_str(), "OPTIMIZED"},
      {"UPPER(clientes.Nome) = LOWER(contatos.Nome)", "Nome\tFone\n", "UN-OPTIMIZED"},
      {"clientes.Nome = contatos.Nome", "Nome\tFone\nAna\t4\n", "UN-OPTIMIZED"},
  };
  for (bool index : {true, false}) {
    Exec("CREATE TABLE clientes (Nome VARCHAR(20))");
    Exec("CREATE TABLE contatos (Nome VARCHAR(20), Fone INTEGER)");
    if (index)
      Exec("CREATE NOCASE INDEX PorNome ON contatos (Nome)");
    for (const char* name : {"ana", "Bruno", "CARLOS", "Edu", "Ana"})
      Exec(std::string("INSERT INTO clientes VALUES ('") + name + "')");
    int32_t phone = 0;
    for (const char* name : {"ANA", "bruno", "Carlos", "Ana", "davi"})
      Exec(std::string("INSERT INTO contatos VALUES ('") + name + "', " + std::to_string(++phone) + ")");
    for (const Case& c : cases) {
      const std::string context = std::string(c.on) + (index ? " (NOCASE index)" : " (no index)");
      TQueryStatement& statement = Prepare(select + c.on + " NOJOINOPTIMIZE");
      std::string plan;
      EXPECT_EQ(RunSelect(statement, plan), c.rows) << context;
      // The condition as the join holds it: the outer table's side first.
      const std::string condition =
          ExpTokensAsString(statement.DataQuery()->MasterSourceTable()->Joins().front()->JoinTokens());
      const std::string section = "The expression:\r\n\r\n" + condition + "\r\n\r\nis " +
                                  (index ? c.levelWithIndex : "UN-OPTIMIZED") + "\r\n\r\n";
      EXPECT_NE(plan.find(section), std::string::npos) << context << "\n" << plan;
    }
    statements.clear();
    Exec("DROP TABLE clientes");
    Exec("DROP TABLE contatos");
  }
}

} // namespace joined_reads_test
} // namespace qorvan
