// A prepared SELECT run again keeps its result table, its buffers and its source cursors from the runs
// before: each run must still give exactly the rows a statement prepared for it alone gives, after the
// source changed through this session or another process's, and after a run that failed half-way
// through filling the result.

#include "engine/index/shared_index_file.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {
namespace kept_result_reruns_test {

using TRecords = std::vector<std::vector<uint8_t>>;

class KeptResultReruns : public test::SqlFixture {
protected:
  KeptResultReruns() {
    InstallSharedIndexFile();
    session.SetPrivateDirectory(privateDir.Path().string());
    CreateMaterials();
    // The inserts' statements keep the table open; an index is added without them.
    statements.clear();
    EXPECT_EQ(Run("CREATE INDEX I04_NOMEMATERIAL ON T04_MATE (T04_NomeMaterial)").Code, 0);
  }
  // Result tables go before their folder does.
  ~KeptResultReruns() override { statements.clear(); }

  // Runs a prepared statement and answers every record of its result, in the result's order, byte for
  // byte (status, numbers, row hash and fields).
  static TRecords Records(TQueryStatement& statement) {
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    TRecords records;
    if (result == nullptr) {
      ADD_FAILURE() << "no result cursor";
      return records;
    }
    std::vector<uint8_t> record(result->RecordSize());
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0)
      records.push_back(record);
    return records;
  }

  // Runs `sql` through a session of another process on the same folder, as another user would; the
  // process starts with the first statement and lives as long as the test.
  void RunInOtherSession(const std::string& sql) {
    if (!other) {
      other = std::make_unique<test::ChildProcess>();
      ASSERT_EQ(other->Call("sql_session " + Folder()), "ok");
    }
    EXPECT_EQ(other->Call("sql " + sql), "ok") << sql;
  }

  std::unique_ptr<test::ChildProcess> other;
  test::TempDir privateDir;
};

TEST_F(KeptResultReruns, EachRunGivesTheRowsOfAStatementPreparedForItAlone) {
  // Every statement has a column that fails on a row whose group is below -10 (the square root of a
  // negative number): a run that meets the row "M1Z" of group -100, appended after the others, stops
  // after some of its rows went into the kept result.
  const char* const statements[] = {
      // A kept index filter and rows gathered in the source's order.
      "SELECT T04_NumMaterial, T04_NomeMaterial, SQRT(T04_NumGrupo + 10) FROM T04_MATE "
      "WHERE T04_NumGrupo <= 1",
      // A kept prefix LIKE filter over an index.
      "SELECT T04_NumMaterial, T04_NomeMaterial, SQRT(T04_NumGrupo + 10) FROM T04_MATE "
      "WHERE T04_NomeMaterial LIKE 'M1%'",
      // Rows in an order of the result's own.
      "SELECT T04_NomeMaterial, SQRT(T04_NumGrupo + 10) FROM T04_MATE ORDER BY T04_NomeMaterial DESC",
      // The kept DISTINCT row set.
      "SELECT DISTINCT T04_NumGrupo, SQRT(T04_NumGrupo + 10) > 3 FROM T04_MATE",
      // Groups built in memory.
      "SELECT T04_NumGrupo, COUNT(*), SUM(SQRT(T04_NumGrupo + 10)) FROM T04_MATE GROUP BY T04_NumGrupo",
  };
  // Changes between runs, each by this session or by another process's; "M12" leaves and comes back so that
  // a shorter and a longer name in turn take a place the last run filled.
  struct TChange {
    const char* Sql;
    bool OtherSession;
  };
  const TChange changes[] = {
      {"INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M1000', 1)", false},
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'X', T04_NumGrupo = 2 WHERE T04_NomeMaterial = 'M13'", true},
      {"DELETE FROM T04_MATE WHERE T04_NomeMaterial = 'M12'", true},
      {"INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M12', 1)", false},
      {"UPDATE T04_MATE SET T04_NomeMaterial = 'M13', T04_NumGrupo = 1 WHERE T04_NomeMaterial = 'X'", false},
      {"DELETE FROM T04_MATE WHERE T04_NomeMaterial = 'M1000'", true},
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    TQueryStatement& kept = Prepare(sql);
    const auto expectFreshRows = [&](const std::string& after) {
      const TRecords rows = Records(kept);
      EXPECT_FALSE(rows.empty()) << after;
      // A statement prepared for this run alone, freed with it.
      TQueryStatement fresh(*directory);
      fresh.PrepareStatement(sql);
      EXPECT_EQ(rows, Records(fresh)) << after;
    };
    expectFreshRows("the first run");
    for (const TChange& change : changes) {
      if (change.OtherSession) {
        RunInOtherSession(change.Sql);
      } else {
        EXPECT_EQ(Run(change.Sql).Code, 0) << change.Sql;
      }
      expectFreshRows(change.Sql);
      // A run that fails after writing rows leaves nothing of them to the next one.
      EXPECT_EQ(Run("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('M1Z', -100)").Code, 0);
      bool failed = false;
      try {
        Records(kept);
      } catch (const std::exception&) {
        failed = true;
      }
      EXPECT_TRUE(failed) << change.Sql;
      EXPECT_EQ(Run("DELETE FROM T04_MATE WHERE T04_NomeMaterial = 'M1Z'").Code, 0);
      expectFreshRows(std::string("a failed run after ") + change.Sql);
    }
  }
}

// Between two statements the process keeps the descriptors of the files it read, without holding them:
// another process that drops the table and creates it anew, or rewrites it, goes ahead, and the next
// statement here reads the files in place then, not the old ones.
TEST_F(KeptResultReruns, ANewStatementReadsTheFilesAnotherProcessPutInPlace) {
  const auto rowCount = [&] {
    TQueryStatement statement(*directory);
    statement.PrepareStatement("SELECT T04_NomeMaterial FROM T04_MATE WHERE T04_NumGrupo >= 0");
    return Records(statement).size();
  };
  ASSERT_EQ(rowCount(), 40u);
  RunInOtherSession("DROP TABLE T04_MATE");
  RunInOtherSession("CREATE TABLE T04_MATE (T04_NumMaterial AUTOINC, T04_NomeMaterial VARCHAR(40), "
                    "T04_NumGrupo INTEGER, PRIMARY KEY (T04_NumMaterial))");
  RunInOtherSession("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('ONLY', 1)");
  EXPECT_EQ(rowCount(), 1u);
  RunInOtherSession("ALTER TABLE T04_MATE ADD T04_Extra INTEGER");
  RunInOtherSession("INSERT INTO T04_MATE (T04_NomeMaterial, T04_NumGrupo) VALUES ('TWO', 2)");
  EXPECT_EQ(rowCount(), 2u);
  // And this process's own rewrite and drop are not held up by what it keeps.
  EXPECT_EQ(Run("ALTER TABLE T04_MATE DROP T04_Extra").Code, 0);
  EXPECT_EQ(rowCount(), 2u);
  EXPECT_EQ(Run("DROP TABLE T04_MATE").Code, 0);
}

} // namespace kept_result_reruns_test
} // namespace qorvan
