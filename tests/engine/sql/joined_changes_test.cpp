// UPDATE and DELETE over several tables: rows affected and the changed table against an oracle
// computed from the same rows, the preparation errors of joins, how join filters are built and reset
// (counted on the target's cursor) and the join plan sections.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qorvan {
namespace joined_changes_test {

using test::SqlFixture;

using TRow = std::vector<std::optional<int32_t>>;

struct Part {
  int32_t Code;
  int32_t Qtd;
  int32_t Grp;
};
struct Move {
  int32_t Item;
  int32_t Qtd;
};

class JoinedChanges : public SqlFixture {
protected:
  static constexpr int kParts = 40;
  static constexpr int kMoves = 30;

  JoinedChanges() {
    InstallSharedIndexFile();
    for (int32_t code = 1; code <= kParts; ++code)
      parts.push_back({code, code % 7, code % 4});
    // Items 1..45: some parts have no move, some several, some moves no part.
    for (int32_t i = 1; i <= kMoves; ++i)
      moves.push_back({(i * 7) % 45 + 1, i % 5});
  }

  void Exec(const std::string& text) {
    const test::TSqlError error = Run(text);
    ASSERT_EQ(error.Code, 0) << text << ": " << error.Text;
  }

  void CreateTables(bool indexOnItem) {
    Exec("CREATE TABLE pecas (Code INTEGER, Qtd INTEGER, Grp INTEGER, PRIMARY KEY (Code))");
    Exec("CREATE TABLE movs (Item INTEGER, Qtd INTEGER)");
    Exec("CREATE TABLE grupos (Grp INTEGER, Limite INTEGER)");
    if (indexOnItem)
      Exec("CREATE INDEX ByItem ON movs (Item)");
    for (const Part& p : parts)
      Exec("INSERT INTO pecas VALUES (" + std::to_string(p.Code) + ", " + std::to_string(p.Qtd) + ", " +
           std::to_string(p.Grp) + ")");
    for (const Move& m : moves)
      Exec("INSERT INTO movs VALUES (" + std::to_string(m.Item) + ", " + std::to_string(m.Qtd) + ")");
    for (int32_t grp = 0; grp < 3; ++grp) // group 3 has no row
      Exec("INSERT INTO grupos VALUES (" + std::to_string(grp) + ", " + std::to_string(grp * 2) + ")");
  }

  void DropTables() {
    for (const char* name : {"pecas", "movs", "grupos"})
      Exec(std::string("DROP TABLE ") + name);
  }

  // The table's valid rows in physical order, every column an integer.
  std::vector<TRow> Rows(const std::string& table) {
    std::vector<TRow> rows;
    TDataCursor cursor(*directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      TRow row;
      for (uint16_t field = 1; field <= cursor.FieldCount(); ++field) {
        uint8_t value[8] = {};
        bool blank = false;
        cursor.GetField(field, record.data(), value, blank);
        row.push_back(blank ? std::nullopt : std::optional<int32_t>(GetInt32(value)));
      }
      rows.push_back(row);
    }
    cursor.CloseCursor(false);
    return rows;
  }

  int32_t MatchCount(int32_t code, const std::function<bool(const Move&)>& also = nullptr) const {
    int32_t count = 0;
    for (const Move& m : moves)
      count += m.Item == code && (!also || also(m)) ? 1 : 0;
    return count;
  }

  test::TSqlError Execute(TQueryStatement& statement, std::string* plan = nullptr) {
    return test::CatchSqlError([&] {
      TDataCursor* result = nullptr;
      std::string planText;
      statement.ExecuteStatement(result, {}, plan != nullptr, planText);
      if (plan != nullptr)
        *plan = planText;
    });
  }

  // Two runs of a SELECT over pecas and movs: each gives `expected` as its first column and builds
  // `sets` filter sets on the cursor of movs.
  void ExpectTwoRuns(const std::string& sql, const std::vector<int32_t>& expected, int64_t sets) {
    TQueryStatement& statement = Prepare(sql);
    const TDataCursor& movs = *statement.DataQuery()->SourceTables().at(1)->DataCursor();
    for (int run = 1; run <= 2; ++run) {
      const int64_t built = movs.FilterSetsBuilt();
      EXPECT_EQ(FirstColumnIntegers(statement), expected) << "run " << run;
      EXPECT_EQ(movs.FilterSetsBuilt() - built, sets) << "run " << run;
    }
  }
  std::vector<Part> parts;
  std::vector<Move> moves;
};

// Each statement runs over the same rows, with and without an index on the join column; the rows
// affected and what is left of pecas match the oracle.
TEST_F(JoinedChanges, RowsAffectedAndContentsMatchTheOracle) {
  struct Case {
    const char* text;
    // The oracle: for a part, the rows it makes the statement change (0: untouched) and its new
    // quantity; a DELETE removes the parts with a count above 0.
    std::function<int32_t(const Part&)> changes;
    std::function<int32_t(const Part&, int32_t)> newQtd; // null for a DELETE
  };
  const auto none = [](const Move&) { return true; };
  const std::vector<Case> cases = {
      // cartesian FROM list, the WHERE comparison becomes an inner join; a DELETE removes the row once
      {"DELETE FROM pecas, movs WHERE Code = Item",
       [&](const Part& p) { return MatchCount(p.Code) > 0 ? 1 : 0; }, nullptr},
      {"DELETE FROM pecas INNER JOIN movs ON movs.Item = pecas.Code WHERE movs.Qtd > 2",
       [&](const Part& p) { return MatchCount(p.Code, [](const Move& m) { return m.Qtd > 2; }) > 0 ? 1 : 0; },
       nullptr},
      // an UPDATE changes the row once per matching combination, each time from its current values
      {"UPDATE pecas SET Qtd = Qtd + 100 FROM pecas JOIN movs ON Item = Code",
       [&](const Part& p) { return MatchCount(p.Code, none); },
       [&](const Part& p, int32_t n) { return p.Qtd + 100 * n; }},
      // the ON condition's single-table part moves to WHERE; the SET value reads the joined row
      {"UPDATE pecas SET Qtd = movs.Qtd FROM pecas JOIN movs ON Item = Code AND movs.Qtd = 4",
       [&](const Part& p) { return MatchCount(p.Code, [](const Move& m) { return m.Qtd == 4; }); },
       [&](const Part&, int32_t) { return 4; }},
      // LEFT OUTER: the outer row stays without a match; the condition on the outer join's target is
      // tested on the joined rows
      {"DELETE FROM pecas LEFT OUTER JOIN movs ON movs.Item = pecas.Code WHERE movs.Item IS NULL",
       [&](const Part& p) { return MatchCount(p.Code) == 0 ? 1 : 0; }, nullptr},
      {"UPDATE pecas SET Qtd = -1 FROM pecas LEFT OUTER JOIN grupos ON grupos.Grp = pecas.Grp WHERE "
       "grupos.Limite IS NULL",
       [](const Part& p) { return p.Grp == 3 ? 1 : 0; }, [](const Part&, int32_t) { return -1; }},
      // a LEFT OUTER condition that no target row meets keeps every outer row with nulls
      {"DELETE FROM pecas LEFT OUTER JOIN movs ON movs.Item = pecas.Code AND movs.Qtd = 9 WHERE movs.Item IS "
       "NULL",
       [](const Part&) { return 1; }, nullptr},
      // two WHERE joins from the driver: the cartesian join movs -> grupos is redundant and dropped
      {"DELETE FROM pecas, movs, grupos WHERE pecas.Grp = grupos.Grp AND pecas.Code = movs.Item",
       [&](const Part& p) { return p.Grp < 3 && MatchCount(p.Code) > 0 ? 1 : 0; }, nullptr},
      // movs has fewer rows than pecas, but the changed table stays the driver
      {"UPDATE pecas SET Qtd = 0 FROM pecas, grupos JOIN movs ON movs.Qtd = grupos.Grp",
       [&](const Part&) {
         return static_cast<int32_t>(
             std::count_if(moves.begin(), moves.end(), [](const Move& m) { return m.Qtd < 3; }));
       },
       [](const Part&, int32_t) { return 0; }},
      // RIGHT OUTER runs as a LEFT OUTER join from the other side; the changed table stays the driver
      {"UPDATE pecas SET Qtd = Qtd + 1 FROM pecas, grupos RIGHT OUTER JOIN movs ON grupos.Grp = movs.Qtd "
       "WHERE pecas.Code = movs.Item",
       [&](const Part& p) { return MatchCount(p.Code); },
       [&](const Part& p, int32_t n) { return p.Qtd + n; }},
      // a condition mixing tables that is no join comparison: a scan expression over the joined rows
      {"DELETE FROM pecas, movs WHERE Code = Item AND pecas.Qtd + movs.Qtd > 8",
       [&](const Part& p) {
         return MatchCount(p.Code, [&p](const Move& m) { return p.Qtd + m.Qtd > 8; }) > 0 ? 1 : 0;
       },
       nullptr},
      // the mixed part of an ON condition is tested on the target's rows while joining
      {"DELETE FROM pecas JOIN movs ON movs.Item = pecas.Code AND movs.Qtd + pecas.Qtd > 5",
       [&](const Part& p) {
         return MatchCount(p.Code, [&p](const Move& m) { return p.Qtd + m.Qtd > 5; }) > 0 ? 1 : 0;
       },
       nullptr},
      // three tables: the second join reads the rows of both tables before it
      {"DELETE FROM pecas JOIN grupos ON grupos.Grp = pecas.Grp JOIN movs ON movs.Item = pecas.Code AND "
       "movs.Qtd = grupos.Limite",
       [&](const Part& p) {
         return p.Grp < 3 && MatchCount(p.Code, [&p](const Move& m) { return m.Qtd == p.Grp * 2; }) > 0 ? 1
                                                                                                        : 0;
       },
       nullptr},
      // OR over two tables: tested on the cartesian rows
      {"DELETE FROM pecas, grupos WHERE pecas.Grp = 9 OR grupos.Limite = 4", [](const Part&) { return 1; },
       nullptr},
  };
  for (const bool index : {false, true}) {
    for (const Case& c : cases) {
      const std::string context = std::string(c.text) + (index ? " (index on Item)" : "");
      CreateTables(index);
      TQueryStatement& statement = Prepare(c.text);
      const test::TSqlError error = Execute(statement);
      ASSERT_EQ(error.Code, 0) << context << ": " << error.Text;
      int32_t expectedAffected = 0;
      std::map<int32_t, int32_t> expected; // code -> qtd of the rows left
      for (const Part& p : parts) {
        const int32_t n = c.changes(p);
        expectedAffected += n;
        if (!c.newQtd && n > 0)
          continue;
        expected[p.Code] = c.newQtd && n > 0 ? c.newQtd(p, n) : p.Qtd;
      }
      EXPECT_EQ(statement.RowsAffected(), expectedAffected) << context;
      std::map<int32_t, int32_t> left;
      for (const TRow& row : Rows("pecas"))
        left[*row[0]] = row[1].value_or(-999);
      EXPECT_EQ(left, expected) << context;
      std::vector<TRow> expectedMoves;
      for (const Move& m : moves)
        expectedMoves.push_back({m.Item, m.Qtd});
      EXPECT_EQ(Rows("movs"), expectedMoves) << context << ": the joined table is not changed";
      statements.clear();
      DropTables();
    }
  }
}

TEST_F(JoinedChanges, PreparationErrors) {
  CreateTables(false);
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"UPDATE pecas SET Qtd = 1 FROM pecas RIGHT OUTER JOIN movs ON movs.Item = pecas.Code",
       "movs table cannot be the target of a RIGHT OUTER JOIN in UPDATE SQL statement"},
      {"DELETE FROM pecas, movs LEFT OUTER JOIN grupos ON grupos.Grp = movs.Qtd WHERE pecas.Grp = grupos.Grp",
       "Table correlation name grupos is the target of multiple join conditions in the WHERE or JOIN clause "
       "in "
       "DELETE SQL statement"},
      {"DELETE FROM pecas JOIN movs ON movs.Item = grupos.Grp JOIN grupos ON grupos.Grp = pecas.Grp",
       "Table correlation name grupos in JOIN clause expression is invalid in DELETE SQL statement"},
      {"DELETE FROM pecas JOIN movs ON 1 = 1",
       "JOIN clause expression for table movs is invalid in DELETE SQL statement"},
  };
  for (const auto& c : cases) {
    const test::TSqlError error = PrepareError(c.text);
    EXPECT_NE(error.Code, 0) << c.text;
    EXPECT_EQ(error.Message, c.message) << c.text;
  }
  EXPECT_EQ(Rows("pecas").size(), static_cast<size_t>(kParts));
}

// One filter per join and run, reset for each outer row; with an index the join reads about the
// matching records and the first row of each outer row's set, without one every outer row reads the
// whole joined table; a second run builds its filter again.
TEST_F(JoinedChanges, AJoinBuildsItsFilterOnceAndResetsItPerOuterRow) {
  int32_t matches = 0;
  for (const Part& p : parts)
    matches += MatchCount(p.Code);
  for (const bool index : {true, false}) {
    CreateTables(index);
    TQueryStatement& statement =
        Prepare("UPDATE pecas SET Qtd = Qtd + 1 FROM pecas JOIN movs ON Item = Code");
    TSourceTable* movs = statement.DataQuery()->SourceTables().at(1).get();
    ASSERT_EQ(movs->TableName(), "movs");
    const TDataCursor& cursor = *movs->DataCursor();
    for (int run = 1; run <= 2; ++run) {
      const std::string context = std::string(index ? "index" : "no index") + ", run " + std::to_string(run);
      const int64_t added = cursor.FiltersAdded();
      const int64_t resets = cursor.FilterResets();
      const int64_t read = cursor.RecordsRead();
      ASSERT_EQ(Execute(statement).Code, 0) << context;
      EXPECT_EQ(statement.RowsAffected(), matches) << context;
      EXPECT_EQ(cursor.FiltersAdded() - added, 1) << context;
      EXPECT_EQ(cursor.FilterResets() - resets, kParts - 1) << context; // the first outer row builds it
      // A reset does not look for the joined table's previous row again, and its first row is read
      // once, not once by the start and again by the step onto it: two reads per match here (four
      // when the start read it twice more, five when each reset also read the previous row again).
      if (index)
        EXPECT_LE(cursor.RecordsRead() - read, 2 * matches) << context;
      else
        EXPECT_GE(cursor.RecordsRead() - read, kParts * kMoves) << context;
    }
    statements.clear();
    DropTables();
  }
}

// With an index on the join column a reset marks the matching records: the filter-set work of a
// joined SELECT does not grow with rows of the joined table that no outer row matches.
TEST_F(JoinedChanges, JoinFilterWorkFollowsTheMatchesNotTheJoinedTable) {
  CreateTables(true);
  TQueryStatement& statement =
      Prepare("SELECT pecas.Code, movs.Qtd FROM pecas JOIN movs ON Item = Code ORDER BY pecas.Code");
  // movs drives the join and pecas is read through its filter, by its primary key.
  const auto pecasCursor = [&]() -> const TDataCursor& {
    for (const auto& source : statement.DataQuery()->SourceTables())
      if (source->TableName() == "pecas")
        return *source->DataCursor();
    throw std::logic_error("no pecas");
  };
  const auto run = [&](std::vector<int32_t>& codes) {
    const int64_t before = TDataBitmap::WordsVisited();
    codes = FirstColumnIntegers(statement);
    return TDataBitmap::WordsVisited() - before;
  };
  std::vector<int32_t> small, large;
  const int64_t smallWork = run(small);
  EXPECT_EQ(pecasCursor().FiltersAdded(), 1);
  // Doubled seven times with codes no move names: 5120 parts.
  for (int i = 0; i < 7; ++i)
    Exec("INSERT INTO pecas SELECT Code + " + std::to_string(1000 << i) + ", Qtd, Grp FROM pecas");
  const int64_t largeWork = run(large);
  EXPECT_EQ(pecasCursor().FiltersAdded(), 2);
  EXPECT_EQ(pecasCursor().FilterResets(), 2 * (kMoves - 1));
  EXPECT_EQ(large, small);
  int32_t matches = 0;
  for (const Part& p : parts)
    matches += MatchCount(p.Code);
  EXPECT_EQ(small.size(), static_cast<size_t>(matches));
  // A set sized to the table costs 5120 / 32 = 160 words each time it is filled, combined or
  // scanned: per outer row that would be kMoves * 160 words or more.
  EXPECT_LT(largeWork - smallWork, kMoves * 160 / 4) << smallWork << " then " << largeWork;
}

// Per outer row the joined table's few matches come from its index: none, three (one of them deleted
// since) and one; an outer row with more matches than that list holds reads them through the filter's
// set, the only set built. Every match comes in the joined table's record order, in both runs.
TEST_F(JoinedChanges, KeyedJoinReadsGiveEveryMatchInRecordOrder) {
  Exec("CREATE TABLE pecas (Code INTEGER, PRIMARY KEY (Code))");
  Exec("CREATE TABLE movs (Item INTEGER, Seq INTEGER)");
  Exec("CREATE INDEX ByItem ON movs (Item)");
  for (int32_t code = 1; code <= 4; ++code)
    Exec("INSERT INTO pecas VALUES (" + std::to_string(code) + ")");
  std::map<int32_t, std::vector<int32_t>> byItem;
  int32_t seq = 0;
  const auto move = [&](int32_t item) {
    Exec("INSERT INTO movs VALUES (" + std::to_string(item) + ", " + std::to_string(++seq) + ")");
    byItem[item].push_back(seq);
  };
  for (int i = 0; i < 100; ++i) {
    move(2);
    if (i % 40 == 0)
      move(3);
  }
  move(4);
  Exec("DELETE FROM movs WHERE Seq = 2");
  byItem[3].erase(byItem[3].begin());
  std::vector<int32_t> expected{-1}; // part 1 has no move
  for (int32_t item = 2; item <= 4; ++item)
    expected.insert(expected.end(), byItem[item].begin(), byItem[item].end());
  ASSERT_GT(byItem[2].size(), 64u);

  ExpectTwoRuns("SELECT movs.Seq FROM pecas LEFT OUTER JOIN movs ON movs.Item = pecas.Code", expected, 1);
}

// A WHERE condition on the joined table is an active filter of its own there: the few matches of
// each outer row still come from the index, and only those its set passes are joined (a deleted row,
// a row outside the condition). The item with more matches than the list holds reads them through
// the join filter's set, built on the condition's set; the rows are those of an oracle, in order.
TEST_F(JoinedChanges, KeyedJoinReadsKeepTheJoinedTablesWhereCondition) {
  Exec("CREATE TABLE pecas (Code INTEGER, PRIMARY KEY (Code))");
  Exec("CREATE TABLE movs (Item INTEGER, Seq INTEGER, Ok BOOLEAN)");
  Exec("CREATE INDEX ByItem ON movs (Item)");
  for (int32_t code = 1; code <= 4; ++code)
    Exec("INSERT INTO pecas VALUES (" + std::to_string(code) + ")");
  std::map<int32_t, std::vector<int32_t>> passing;
  int32_t seq = 0;
  const auto move = [&](int32_t item) {
    ++seq;
    const bool ok = seq % 3 != 0;
    Exec("INSERT INTO movs VALUES (" + std::to_string(item) + ", " + std::to_string(seq) + ", " +
         (ok ? "True" : "False") + ")");
    if (ok && seq != 2)
      passing[item].push_back(seq);
  };
  for (int i = 0; i < 90; ++i) {
    move(2);
    if (i % 10 == 0)
      move(i < 50 ? 3 : 1);
  }
  move(4);
  Exec("DELETE FROM movs WHERE Seq = 2"); // item 3's first
  std::vector<int32_t> expected;
  for (int32_t item = 1; item <= 4; ++item)
    expected.insert(expected.end(), passing[item].begin(), passing[item].end());
  ASSERT_GT(passing[2].size(), 40u);

  // The condition's set, the set of item 2's matches, and the condition's set again when the join
  // filter steps aside for item 3; none for the keyed outer rows themselves.
  ExpectTwoRuns("SELECT movs.Seq FROM pecas, movs WHERE movs.Item = pecas.Code AND movs.Ok = True", expected,
                3);
}

// The mixed part of an ON condition is tested on the target's rows; the join comparison still reads
// the target through its filter.
TEST_F(JoinedChanges, AMixedOnConditionKeepsTheJoinFilter) {
  CreateTables(true);
  TQueryStatement& statement =
      Prepare("DELETE FROM pecas JOIN movs ON movs.Item = pecas.Code AND movs.Qtd + pecas.Qtd > 5");
  const TDataCursor& cursor = *statement.DataQuery()->SourceTables().at(1)->DataCursor();
  std::string plan;
  ASSERT_EQ(Execute(statement, &plan).Code, 0);
  EXPECT_EQ(cursor.FiltersAdded(), 1);
  EXPECT_LT(cursor.RecordsRead(), kParts * kMoves / 4);
  EXPECT_NE(plan.find("The expression:\r\n\r\npecas.Code = movs.Item\r\n\r\nis OPTIMIZED\r\n\r\n"
                      "The expression:\r\n\r\nmovs.Qtd + pecas.Qtd > 5\r\n\r\nis UN-OPTIMIZED\r\n"),
            std::string::npos)
      << plan;
}

// A parameter in the ON condition changes between runs of one prepared statement: each run builds
// its filters from the new value.
TEST_F(JoinedChanges, ParametersChangedBetweenRuns) {
  CreateTables(true);
  TQueryStatement& statement =
      Prepare("UPDATE pecas SET Qtd = Qtd + 1000 FROM pecas JOIN movs ON Item = Code AND movs.Qtd = ?");
  std::map<int32_t, int32_t> expected;
  for (const Part& p : parts)
    expected[p.Code] = p.Qtd;
  for (const int32_t value : {1, 3, 1}) {
    const test::TIntegerParameter parameter(value);
    const test::TSqlError error = test::CatchSqlError([&] {
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, parameter.Parameters(), false, plan);
    });
    ASSERT_EQ(error.Code, 0) << error.Text;
    int32_t affected = 0;
    for (const Part& p : parts) {
      const int32_t n = MatchCount(p.Code, [value](const Move& m) { return m.Qtd == value; });
      affected += n;
      expected[p.Code] += 1000 * n;
    }
    EXPECT_EQ(statement.RowsAffected(), affected) << "Qtd = " << value;
    std::map<int32_t, int32_t> left;
    for (const TRow& row : Rows("pecas"))
      left[*row[0]] = row[1].value_or(-999);
    EXPECT_EQ(left, expected) << "Qtd = " << value;
  }
}

// Plan sections of a joined DELETE compared whole: the join description, the ordering decision and
// the join filter's rating, with and without an index, with NOJOINOPTIMIZE and JOINOPTIMIZECOSTS.
TEST_F(JoinedChanges, PlanSections) {
  const std::string describe =
      "Join Ordering\r\n-------------\r\n\r\n"
      "The driver table is the pecas table (pecas)\r\n\r\n"
      "The pecas table (pecas) is joined to the movs table (movs) with the INNER JOIN \r\n"
      "expression:\r\n\r\npecas.Code = movs.Item\r\n\r\n";
  const std::string attempt =
      "Optimizer will attempt to re-order the joins to a more optimal order\r\n"
      "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the \r\n"
      "optimizer to leave the joins in their declared order\r\n\r\n";
  const std::string optimal =
      "The joins are already in optimal order and cannot be optimized any further\r\n\r\n";
  const std::string notAttempted =
      "The joins have not been attempted to be optimized due to the inclusion of the \r\n"
      "NOJOINOPTIMIZE clause\r\n\r\n";
  struct Case {
    bool index;
    const char* options;
    std::string sections;
  };
  const std::vector<Case> cases = {
      {false, "",
       describe + attempt + optimal +
           "The expression:\r\n\r\npecas.Code = movs.Item\r\n\r\nis UN-OPTIMIZED\r\n\r\n"},
      {true, "",
       describe + attempt + optimal +
           "The expression:\r\n\r\npecas.Code = movs.Item\r\n\r\nis OPTIMIZED\r\n\r\n"},
      {true, " NOJOINOPTIMIZE",
       describe + notAttempted + "The expression:\r\n\r\npecas.Code = movs.Item\r\n\r\nis OPTIMIZED\r\n\r\n"},
  };
  for (const Case& c : cases) {
    CreateTables(c.index);
    const std::string text = std::string("DELETE FROM pecas JOIN movs ON movs.Item = pecas.Code") + c.options;
    TQueryStatement& statement = Prepare(text);
    std::string plan;
    ASSERT_EQ(Execute(statement, &plan).Code, 0) << text;
    const size_t from = plan.find("Join Ordering");
    const size_t to = plan.find(std::string(80, '=') + "\r\n>>>>> ");
    ASSERT_NE(from, std::string::npos) << plan;
    ASSERT_NE(to, std::string::npos) << plan;
    EXPECT_EQ(plan.substr(from, to - from), c.sections) << text;
    statements.clear();
    DropTables();
  }
  // With costs the filter line carries its estimate.
  CreateTables(true);
  TQueryStatement& statement =
      Prepare("DELETE FROM pecas JOIN movs ON movs.Item = pecas.Code JOINOPTIMIZECOSTS");
  std::string plan;
  ASSERT_EQ(Execute(statement, &plan).Code, 0);
  EXPECT_NE(plan.find("is OPTIMIZED and is estimated to cost "), std::string::npos) << plan;
  EXPECT_NE(plan.find(" bytes per candidate row\r\n"), std::string::npos) << plan;
}

} // namespace joined_changes_test
} // namespace qorvan
