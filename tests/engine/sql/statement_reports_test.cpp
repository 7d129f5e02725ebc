// Reports of a running statement: the cursor adapters forward to the caller's callbacks in the
// statement's name; correlation names sort and search ignoring case.

#include "engine/index/shared_index_file.h"
#include "engine/sql/source_alias_list.h"
#include "engine/sql/statement_callbacks.h"
#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace statement_reports_test {

using test::SqlFixture;

class StatementReports : public SqlFixture {};

// Carries no data: the test compares addresses to tell which owner a callback was given.
struct Owner : TClientData {};

TEST_F(StatementReports, CursorAdaptersForwardToTheCallersCallbacks) {
  // COMMIT is prepared just to obtain a tree for the adapters and is not run, so the reports below
  // come from the test's own calls.
  TQueryStatement& statement = Prepare("COMMIT");
  TDataQuery& query = *statement.DataQuery();
  Owner first, second;
  std::vector<std::string> heard;
  // Without callbacks nothing is called and nothing fails; Abort keeps its value.
  CursorProgressCallback(query)(nullptr, 10);
  CursorLogCallback(query)(nullptr, "x");
  // Starts as true so that a call without a callback would be caught if it reset the flag to
  // false.
  bool abort = true;
  query.DoAbortProgress(5, abort);
  EXPECT_TRUE(abort);

  // The statement stores the owner with the callback. The adapters below are called with a null
  // owner, so the name recorded here shows that the statement's owner is passed on instead.
  statement.SetProgressCallback(&first, [&](TClientData* data, uint16_t percent) {
    heard.push_back((data == &second ? "second " : "first ") + std::to_string(percent));
  });
  statement.SetAbortProgressCallback(&first, [&](TClientData*, uint16_t percent, bool& stop) {
    heard.push_back("abort " + std::to_string(percent));
    stop = true;
  });
  statement.SetSteppedProgressCallback(&first, [&](TClientData*, const std::string& step, uint16_t percent) {
    heard.push_back(step + " " + std::to_string(percent));
  });
  statement.SetDataLostCallback(&first, [&](TClientData*, uint8_t cause, const std::string& context,
                                            bool& continueChange, bool& stopAsking) {
    heard.push_back("lost " + std::to_string(cause) + " " + context);
    continueChange = false;
    stopAsking = true;
  });
  statement.SetLogCallback(&first,
                           [&](TClientData*, const std::string& message) { heard.push_back(message); });

  CursorProgressCallback(query)(nullptr, 40);
  // Replaces the owner but keeps the callback: the report before this call is heard as "first 40",
  // the one after it as "second 50".
  statement.CheckCallbacks(&second);
  CursorProgressCallback(query)(nullptr, 50);
  CursorSteppedProgressCallback(query)(nullptr, "Rebuilding", 60);
  // Both flags start opposite to what the callback writes, so their final values prove that the
  // adapter passes them by reference.
  bool continueChange = true, stopAsking = false;
  CursorDataLostCallback(query)(nullptr, 3, "Qtde", continueChange, stopAsking);
  CursorLogCallback(query)(nullptr, "repaired");
  abort = false;
  query.DoAbortProgress(70, abort);
  EXPECT_EQ(heard, (std::vector<std::string>{"first 40", "second 50", "Rebuilding 60", "lost 3 Qtde",
                                             "repaired", "abort 70"}));
  EXPECT_FALSE(continueChange);
  EXPECT_TRUE(stopAsking);
  EXPECT_TRUE(abort);
}

TEST(SourceAliasList, FindsIgnoringCaseWithAndWithoutDuplicates) {
  TSourceAliasStringList unique;
  // ITENS equals the stored Itens when case is ignored, so it is dropped and the first spelling
  // stays.
  for (const char* name : {"pedidos", "Itens", "clientes", "ITENS"})
    unique.Add(name);
  EXPECT_EQ(unique.Names(), (std::vector<std::string>{"clientes", "Itens", "pedidos"}));
  size_t index = 99;
  EXPECT_TRUE(unique.Find("itens", index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(unique.Find("produtos", index));
  // For a name that is absent, Find sets the index to where it would be inserted: produtos sorts
  // after pedidos, so 3, the end of the list.
  EXPECT_EQ(index, 3u);

  TSourceAliasStringList duplicates(true);
  for (const char* name : {"b", "a", "B", "c", "b"})
    duplicates.Add(name);
  EXPECT_EQ(duplicates.Count(), 5u);
  EXPECT_TRUE(duplicates.Find("B", index));
  // With duplicates kept, the order is a, then the three spellings of b, then c. Find must answer
  // the first of the equal names, index 1.
  EXPECT_EQ(index, 1u);
}

TEST_F(StatementReports, SourceTablesOrderAsWrittenAndAsJoined) {
  TDataQuery& tree = Tree("SELECT * FROM a, b, c");
  // Raw pointers are sorted, so the tree keeps ownership and its own list stays in written order.
  std::vector<TSourceTable*> tables;
  for (const auto& table : tree.SourceTables())
    tables.push_back(table.get());
  // The join order becomes b, c, a, different from the written order, so the two comparisons
  // cannot pass by accident.
  tables[0]->SetJoinOrder(3);
  tables[1]->SetJoinOrder(1);
  tables[2]->SetJoinOrder(2);
  std::sort(tables.begin(), tables.end(), CompareSourceTableJoinOrder);
  EXPECT_EQ(tables[0]->TableName(), "b");
  EXPECT_EQ(tables[2]->TableName(), "a");
  std::sort(tables.begin(), tables.end(), CompareSourceTableOutputOrder);
  EXPECT_EQ(tables[0]->TableName(), "a");
  EXPECT_EQ(tables[2]->TableName(), "c");
}

// A canned SELECT reports the rounded percent of the driver's rows walked (halves up) each time it
// grew by the session's step (5%, or 0 past 100 reports), then 100 at the end if it was not reached.
TEST_F(StatementReports, SelectProgressReportsRoundedPercentsOfTheRowsWalked) {
  struct TCase {
    int rows;
    std::vector<uint16_t> percents;
  };
  // With 8 rows the first is 12.5%, rounded up to 13. With 40 rows the first is 2.5%, rounded to
  // 3, which is below the step of 5, so the first report is 5 at row 2 and 20 reports follow from
  // 40 rows.
  const std::vector<TCase> cases{
      {8, {13, 25, 38, 50, 63, 75, 88, 100}},
      {7, {14, 29, 43, 57, 71, 86, 100}},
      {40, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
  };
  InstallSharedIndexFile();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::string table = "p" + std::to_string(c.rows);
    ASSERT_EQ(Run("CREATE TABLE " + table + " (Code INTEGER, Qty INTEGER, PRIMARY KEY (Code))").Code, 0);
    for (int r = 1; r <= c.rows; ++r)
      ASSERT_EQ(Run("INSERT INTO " + table + " (Code, Qty) VALUES (" + std::to_string(r) + ", " +
                    std::to_string(r % 3) + ")")
                    .Code,
                0);
    // Qty is 0, 1 or 2, so the condition holds for every row and the result has as many rows as
    // were walked.
    TQueryStatement& statement = Prepare("SELECT Code FROM " + table + " WHERE Qty + 1 > 0");
    std::vector<uint16_t> heard;
    statement.SetAbortProgressCallback(
        nullptr, [&](TClientData*, uint16_t percent, bool&) { heard.push_back(percent); });
    // Reading the result runs the statement and fills heard, so the percents can be compared only
    // after this line.
    EXPECT_EQ(FirstColumnIntegers(statement).size(), static_cast<size_t>(c.rows));
    EXPECT_EQ(heard, c.percents);
  }

  // A session asking for more than 100 reports has a step of 0: every row walked is reported.
  session.SetProgress(200);
  ASSERT_EQ(Run("CREATE TABLE p150 (Code INTEGER, PRIMARY KEY (Code))").Code, 0);
  for (int r = 1; r <= 150; ++r)
    ASSERT_EQ(Run("INSERT INTO p150 (Code) VALUES (" + std::to_string(r) + ")").Code, 0);
  TQueryStatement& everyRow = Prepare("SELECT Code FROM p150 WHERE Code + 1 > 0");
  std::vector<uint16_t> heard;
  everyRow.SetAbortProgressCallback(nullptr,
                                    [&](TClientData*, uint16_t percent, bool&) { heard.push_back(percent); });
  EXPECT_EQ(FirstColumnIntegers(everyRow).size(), 150u);
  // Fatal, because the next check indexes the first three entries.
  ASSERT_EQ(heard.size(), 150u);
  // Percents may repeat when the step is 0: rows 1, 2 and 3 of 150 are 0.67, 1.33 and 2%, which
  // round to 1, 1 and 2.
  EXPECT_EQ((std::vector<uint16_t>{heard[0], heard[1], heard[2]}), (std::vector<uint16_t>{1, 1, 2}));
  EXPECT_EQ(heard.back(), 100);
}

} // namespace statement_reports_test
} // namespace qorvan
