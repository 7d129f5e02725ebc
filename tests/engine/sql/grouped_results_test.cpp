// Grouped, DISTINCT and UNION results built in memory: the same rows, in the same order, whether the rows are
// told apart in memory, through the result table's index from the first row (no memory), or in memory
// until the budget runs out and through the index after; groups of texts follow the locale; a grouped
// run reads nothing back from its result table.

#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/speed_switches.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_writer.h"
#include "programs/qsql/qsql_output.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qorvan {
namespace grouped_results_test {

class GroupedResults : public test::SqlFixture {
protected:
  GroupedResults() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    CreateMaterials(3);
    EXPECT_EQ(Run("CREATE TABLE T_NOMES (Nome VARCHAR(20), Qtd INTEGER)").Code, 0);
    // \xE9 is e acute in CP1252: under a locale "Caf\xE9" and "Cafe" are one text, "cafe" another.
    for (const char* row :
         {"'Cafe', 1", "'Caf\xE9', 2", "'cafe', 4", "'Cha', 8", "'Caf\xE9', 16", "NULL, 32"})
      EXPECT_EQ(Run(std::string("INSERT INTO T_NOMES VALUES (") + row + ")").Code, 0);
  }
  ~GroupedResults() override { statements.clear(); }

  // Runs `text` on a new statement whose in-memory rows may take `budget` bytes; answers the rows as
  // qsql prints them.
  std::string RowsWithBudget(const std::string& text, size_t budget) {
    TQueryStatement& statement = Prepare(text);
    statement.DataQuery()->SetResultRowSetBudget(budget);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    std::ostringstream out;
    if (result != nullptr)
      PrintResultRows(*result, out);
    return out.str();
  }

  // T_MUITOS: each of the numbers 0-2047 twice, the second copy being `secondCopy` of the first (an
  // expression over N).
  void MakeNumbersTwice(const std::string& secondCopy) {
    ASSERT_EQ(Run("CREATE TABLE T_MUITOS (N INTEGER)").Code, 0);
    ASSERT_EQ(Run("INSERT INTO T_MUITOS VALUES (0)").Code, 0);
    for (int rows = 1; rows < 2048; rows *= 2)
      ASSERT_EQ(Run("INSERT INTO T_MUITOS SELECT N + " + std::to_string(rows) + " FROM T_MUITOS").Code, 0);
    ASSERT_EQ(Run("INSERT INTO T_MUITOS SELECT " + secondCopy + " FROM T_MUITOS").Code, 0);
  }

  // Runs `text` with that budget; `pageGets` gets the page gets (hits and misses) of the result's
  // index file, all of them the run's own.
  TDataCursor& RunCountingPageGets(const std::string& text, size_t budget, int64_t& pageGets) {
    TQueryStatement& statement = Prepare(text);
    statement.DataQuery()->SetResultRowSetBudget(budget);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    const TIndexFile& index = IndexFileOf(*result->DataTable());
    pageGets = int64_t(index.CacheHits()) + index.CacheMisses();
    return *result;
  }

  // The result table verifies, each of its indexes walks all `count` rows, and the index `keyIndex`
  // (the primary one when null) finds every row again.
  void ExpectWholeIndexes(TDataCursor& result, const char* keyIndex, size_t count) {
    TDataTable& table = *result.DataTable();
    test::VerifyCursorTableIndexes(result);
    if (keyIndex != nullptr) {
      ASSERT_GE(IndexFileOf(table).IndexCount(), 1) << "the result keeps its " << keyIndex << " index";
    }
    std::vector<uint8_t> row(result.RecordSize()), found(result.RecordSize());
    std::vector<std::vector<uint8_t>> rows;
    for (uint8_t pos = 0; pos <= IndexFileOf(table).IndexCount(); ++pos) {
      result.SetIndexPos(pos);
      result.SetToBegin();
      rows.clear();
      while (result.GetNextRecord(row.data()) == 0)
        rows.push_back(row);
      EXPECT_EQ(rows.size(), count) << "index " << int(pos);
    }
    if (keyIndex != nullptr)
      result.SetIndexName(keyIndex);
    else
      result.SetIndexPos(0);
    for (const auto& r : rows)
      ASSERT_TRUE(result.ExactFind(r.data(), found.data()));
    result.SetIndexPos(0);
  }

  test::TempDir privateDir;
};

TEST_F(GroupedResults, ThePlanNamesTheKeyFieldsOfTheGroupingIndex) {
  // 130 entries: the grouping index takes the first 128 as its keys, and the plan names those.
  std::string text = "SELECT Nome, COUNT(*) FROM T_NOMES GROUP BY 1";
  for (int i = 1; i < 130; ++i)
    text += ", Nome";
  TQueryStatement& statement = Prepare(text);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, {}, true, plan);
  const std::string heading = "using a temporary index:\r\n\r\n";
  const size_t start = plan.find(heading);
  ASSERT_NE(start, std::string::npos) << plan;
  const size_t end = plan.find("\r\n\r\n", start + heading.size());
  const std::string keys = plan.substr(start + heading.size(), end - start - heading.size());
  std::string expected = "Nome";
  for (int i = 1; i < 128; ++i)
    expected += "\r\nNome";
  EXPECT_EQ(keys, expected);
}

TEST_F(GroupedResults, MemoryIndexAndSpilledRunsGiveTheSameRows) {
  const char* const statements[] = {
      "SELECT T04_NumGrupo, COUNT(*), COUNT(T04_NumGrupo), SUM(T04_NumMaterial), AVG(T04_NumMaterial), "
      "MIN(T04_NomeMaterial), MAX(T04_NomeMaterial), STDDEV(T04_NumMaterial) FROM T04_MATE GROUP BY "
      "T04_NumGrupo",
      "SELECT T04_NumGrupo, SUM(T04_NumMaterial) AS S, COUNT(*) FROM T04_MATE GROUP BY T04_NumGrupo "
      "HAVING COUNT(*) > 9 ORDER BY S DESC",
      "SELECT T04_NumGrupo, MAX(T04_NumMaterial) * 2 + COUNT(*) FROM T04_MATE GROUP BY T04_NumGrupo TOP 2",
      "SELECT T04_NumMaterial / 7, RUNSUM(T04_NumMaterial) FROM T04_MATE GROUP BY 1",
      "SELECT T04_NumMaterial / 3, T04_NumGrupo, COUNT(*) FROM T04_MATE GROUP BY 1, 2 ORDER BY 3, 1",
      "SELECT Nome, SUM(Qtd) FROM T_NOMES GROUP BY Nome LOCALE CODE 1046",
      "SELECT DISTINCT T04_NumGrupo FROM T04_MATE",
      "SELECT DISTINCT T04_NumMaterial / 3, T04_NumGrupo FROM T04_MATE ORDER BY 2 DESC, 1",
      "SELECT DISTINCT T04_NumMaterial / 2 FROM T04_MATE TOP 5",
      "SELECT DISTINCT Nome FROM T_NOMES LOCALE CODE 1046",
      // The first result's own duplicates go, the first of each staying; then the merged rows.
      "SELECT T04_NumGrupo FROM T04_MATE UNION SELECT T04_NumMaterial / 5 FROM T04_MATE",
      "SELECT Nome FROM T_NOMES UNION SELECT Nome FROM T_NOMES WHERE Qtd > 1 UNION ALL SELECT Nome FROM "
      "T_NOMES",
      "SELECT T04_NumMaterial / 4 FROM T04_MATE UNION ALL SELECT T04_NumGrupo FROM T04_MATE UNION SELECT "
      "T04_NumMaterial / 6 FROM T04_MATE INTERSECT SELECT T04_NumMaterial FROM T04_MATE ORDER BY 1 DESC",
      "SELECT T04_NumGrupo, COUNT(*) FROM T04_MATE GROUP BY T04_NumGrupo UNION SELECT T04_NumMaterial, 10 "
      "FROM "
      "T04_MATE TOP 6",
  };
  for (const char* text : statements) {
    const std::string inMemory = RowsWithBudget(text, TResultRowSet::kDefaultMemoryBudget);
    EXPECT_NE(inMemory.find('\n'), std::string::npos) << text;
    // No budget: every row goes through the result's index; small ones run out part-way.
    for (const size_t budget : {size_t{0}, size_t{300}, size_t{700}, size_t{1500}})
      EXPECT_EQ(RowsWithBudget(text, budget), inMemory) << text << " with a budget of " << budget;
  }
}

TEST_F(GroupedResults, GroupsOfTextsFollowTheLocaleAndDistinctRowsTheirBytes) {
  // Marks do not count under the locale, case does; DISTINCT compares the rows' bytes (qsql prints
  // UTF-8).
  EXPECT_EQ(RowsWithBudget("SELECT Nome, SUM(Qtd), COUNT(*) FROM T_NOMES GROUP BY Nome LOCALE CODE 1046",
                           TResultRowSet::kDefaultMemoryBudget),
            "Nome\tSum Of Qtd\tCount Of *\n\\N\t32\t1\ncafe\t4\t1\nCafe\t19\t3\nCha\t8\t1\n");
  EXPECT_EQ(RowsWithBudget("SELECT DISTINCT Nome FROM T_NOMES ORDER BY Nome LOCALE CODE 1046",
                           TResultRowSet::kDefaultMemoryBudget),
            "Nome\n\\N\ncafe\nCafe\nCaf\xC3\xA9\nCha\n");
}

TEST_F(GroupedResults, AGroupedRunWritesEachGroupOnce) {
  const std::string text =
      "SELECT T04_NumGrupo, COUNT(*), AVG(T04_NumMaterial) FROM T04_MATE GROUP BY T04_NumGrupo HAVING "
      "COUNT(*) > 3";
  // Record slots the run wrote to its new result table: the data file notes each one.
  const auto slotWrites = [&](size_t budget) {
    TQueryStatement& statement = Prepare(text);
    statement.DataQuery()->SetResultRowSetBudget(budget);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    // The group of the three ungrouped materials fails HAVING.
    EXPECT_EQ(result->RecordCount(), 4);
    return result->DataTable()->DataFile().ChangedBlocks().Sequence();
  };
  // 40 candidates in 5 groups, one of which fails HAVING: four rows written, each once.
  const uint64_t inMemory = slotWrites(TResultRowSet::kDefaultMemoryBudget);
  // Through the result's index every group is written when it begins, rewritten for each later
  // candidate and once more when finished, and the one HAVING drops is deleted.
  const uint64_t throughIndex = slotWrites(0);
  EXPECT_EQ(throughIndex - inMemory, (5 + 35 + 5 + 1) - 4) << inMemory << " " << throughIndex;
}

// A single-row result folds its later rows straight from the source records: NULLs in the first
// row and later ones, counts, dates and decimals come out as the full path gives them, which an
// integer SUM (added as a larger integer) or a text aggregate (trimmed by the column first) takes.
TEST_F(GroupedResults, ASingleRowFoldsPlainColumnsAsTheFullPathDoes) {
  ASSERT_EQ(Run("CREATE TABLE T_VALS (Dia DATE, Qtd INTEGER, Valor DECIMAL(10,2), Nome VARCHAR(10))").Code,
            0);
  for (const char* row :
       {"NULL, NULL, NULL, NULL", "'2024-03-05', 7, 1.50, 'b'", "'2023-12-31', NULL, 2.25, 'c'",
        "NULL, -2, NULL, 'a'", "'2024-01-10', 4, 0.10, NULL"})
    ASSERT_EQ(Run(std::string("INSERT INTO T_VALS VALUES (") + row + ")").Code, 0);
  const std::string columns = "COUNT(*), COUNT(Qtd), MIN(Qtd), MAX(Qtd), MIN(Dia), MAX(Dia), SUM(Valor), "
                              "AVG(Valor), MAX(Valor), COUNT(*) * 10 + MAX(Qtd)";
  const std::string header = "Count Of *\tCount Of Qtd\tMin Of Qtd\tMax Of Qtd\tMin Of Dia\tMax Of Dia\t"
                             "Sum Of Valor\tAverage Of Valor\tMax Of Valor\tExpression";
  const std::string values = "5\t3\t-2\t7\t2023-12-31\t2024-03-05\t3.85\t1.28\t2.25\t57";
  EXPECT_EQ(RowsWithBudget("SELECT " + columns + " FROM T_VALS", 0), header + "\n" + values + "\n");
  EXPECT_EQ(RowsWithBudget("SELECT " + columns + ", SUM(Qtd), MIN(Nome) FROM T_VALS", 0),
            header + "\tSum Of Qtd\tMin Of Nome\n" + values + "\t9\ta\n");
  // No candidate row: counts are 0, the rest null.
  EXPECT_EQ(RowsWithBudget("SELECT " + columns + " FROM T_VALS WHERE Qtd > 100", 0),
            header + "\n0\t0\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n");
}

// A DISTINCT within its budget gives its rows' index entries to the result's indexes after the rows,
// in key order leaf by leaf, so its index file is read far fewer times than it has rows (one by one,
// each row costs a descent in each of the two indexes). The indexes are whole: they verify, and each
// finds every row.
TEST_F(GroupedResults, DistinctRowsGetTheirIndexEntriesLeafByLeaf) {
  MakeNumbersTwice("N");
  const std::string text = "SELECT DISTINCT N, N * 3 FROM T_MUITOS";
  int64_t oneByOne = 0, inMemory = 0;
  TDataCursor& throughIndex = RunCountingPageGets(text, 0, oneByOne);
  EXPECT_EQ(throughIndex.RecordCount(), 2048);
  const uint64_t keysHashed = TResultRowSet::KeysHashedOnThisThread();
  const uint64_t sideBySide = MD5DigestsSideBySideOnThisThread();
  TDataCursor& result = RunCountingPageGets(text, TResultRowSet::kDefaultMemoryBudget, inMemory);
  ASSERT_EQ(result.RecordCount(), 2048);
  // Each of the 4096 candidate rows is hashed once for its look-up, the hash its prefetch took being
  // kept for it; the digest of each of the 2048 new ones is looked up by its own bits, unhashed.
  EXPECT_EQ(TResultRowSet::KeysHashedOnThisThread() - keysHashed, 4096u);
  // The record hashes of the 2048 new rows are worked out four at a time while they wait for their
  // look-ups; with the look-up read-ahead switched off no row waits, and each works out its own.
  EXPECT_EQ(MD5DigestsSideBySideOnThisThread() - sideBySide,
            SpeedMechanismOn(TSpeedMechanism::LookupReadAhead) ? 2048u : 0u);
  EXPECT_GT(oneByOne, 2 * 2048);
  EXPECT_LT(inMemory * 4, 2048) << inMemory << " index page gets for 2048 rows";

  // The Distinct index finds each row by its hash.
  ExpectWholeIndexes(result, "Distinct", 2048);
  // The same rows in the same order as through the index from the first row.
  std::ostringstream memoryRows, indexRows;
  PrintResultRows(result, memoryRows);
  PrintResultRows(throughIndex, indexRows);
  EXPECT_EQ(memoryRows.str(), indexRows.str());
  // A budget that runs out part-way, with rows still waiting for their look-up, keeps them in order.
  for (size_t budget : {size_t{4096}, size_t{40000}})
    EXPECT_EQ(RowsWithBudget(text, budget), indexRows.str()) << budget;
}

// Plain rows that arrive out of their result's order (here its ORDER BY) give their index entries to
// the result after the rows, leaf by leaf: the index file is read far fewer times than there are
// rows, where a descent per row reads it more than once per row. The rows come out as the row-by-row
// path gives them (a TOP that keeps every row reads the result's order, so it inserts one by one).
TEST_F(GroupedResults, PlainRowsGetTheirIndexEntriesLeafByLeaf) {
  MakeNumbersTwice("2047 - N");
  const std::string text = "SELECT N, N * 3 FROM T_MUITOS WHERE N >= 0 ORDER BY N";
  int64_t oneByOne = 0, batched = 0;
  TDataCursor& rowByRow = RunCountingPageGets(text + " TOP 5000", 0, oneByOne);
  EXPECT_EQ(rowByRow.RecordCount(), 4096);
  TDataCursor& result = RunCountingPageGets(text, 0, batched);
  ASSERT_EQ(result.RecordCount(), 4096);
  EXPECT_GT(oneByOne, 4096);
  EXPECT_LT(batched * 4, 4096) << batched << " index page gets for 4096 rows";

  ExpectWholeIndexes(result, nullptr, 4096);
  std::ostringstream batchedRows, oneByOneRows;
  PrintResultRows(result, batchedRows);
  PrintResultRows(rowByRow, oneByOneRows);
  EXPECT_EQ(batchedRows.str(), oneByOneRows.str());
  EXPECT_EQ(batchedRows.str().rfind("N\tExpression\n0\t0\n0\t0\n1\t3\n1\t3\n", 0), 0u)
      << batchedRows.str().substr(0, 60);
}

// Groups kept in memory are written once each at the end, with their index entries put in afterwards
// leaf by leaf rather than by a descent per group and index; the rows and every index come out as
// when the groups are found through the result's index from the first row.
TEST_F(GroupedResults, GroupsGetTheirIndexEntriesLeafByLeaf) {
  // The second copy in the opposite order.
  MakeNumbersTwice("2047 - N");
  struct TCase {
    const char* Text;
    int32_t Groups;
  };
  // HAVING drops the groups of the upper half.
  for (const TCase& c :
       {TCase{"SELECT N, COUNT(*), SUM(N) FROM T_MUITOS GROUP BY N", 2048},
        TCase{"SELECT N, COUNT(*), SUM(N) FROM T_MUITOS GROUP BY N HAVING SUM(N) < 2048", 1024}}) {
    SCOPED_TRACE(c.Text);
    int64_t throughIndex = 0, inMemory = 0;
    TDataCursor& indexed = RunCountingPageGets(c.Text, 0, throughIndex);
    TDataCursor& result = RunCountingPageGets(c.Text, TResultRowSet::kDefaultMemoryBudget, inMemory);
    ASSERT_EQ(result.RecordCount(), c.Groups);
    EXPECT_EQ(indexed.RecordCount(), c.Groups);
    EXPECT_GT(throughIndex, 2 * 4096);
    EXPECT_LT(inMemory * 4, c.Groups) << inMemory << " index page gets for " << c.Groups << " groups";

    ExpectWholeIndexes(result, "GroupBy", size_t(c.Groups));
    std::ostringstream memoryRows, indexRows;
    PrintResultRows(result, memoryRows);
    PrintResultRows(indexed, indexRows);
    EXPECT_EQ(memoryRows.str(), indexRows.str());
    EXPECT_NE(memoryRows.str().find("1023\t2\t2046\n"), std::string::npos) << memoryRows.str().substr(0, 200);
  }
}

} // namespace grouped_results_test
} // namespace qorvan
