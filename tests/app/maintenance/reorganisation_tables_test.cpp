// Verification, repair, index rebuild and record count of real table files, with bytes flipped in a
// data file and with a table that another process holds open.

#include "app/maintenance/Prog052.h"
#include "app/maintenance/reorganisation_tables.h"
#include "tests/app/app_test_support.h"
#include "tests/app/maintenance/maintenance_test_support.h"
#include "tests/support/child_process.h"

#include <algorithm>

namespace quendor::testing {
namespace reorganisation_tables_test {

// Runs the verify-and-repair, index rebuild and record count functions on table files on disk,
// then checks the result with the engine's own verification and with reads in index order. The
// fixture puts three rows in T04_MATE and closes the database, so that a test can patch, delete or
// lock files. One table component is shared by the helpers and the functions under test, so each
// helper closes it before renaming it and again when done. A last test, without the fixture,
// checks with fixed dates when the weekly run is due.
class ReorganisationTableFiles : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    for (const char* name : {"PARAFUSO", "PORCA", "ARRUELA"})
      Exec(std::string("Insert Into T04_MATE (T04_NomeMaterial) Values ('") + name + "')");
    // Every table file is written and released before the test touches its bytes.
    dm->Database1().Close();
  }
  void TearDown() override {
    table.Close();
    AppFolderTest::TearDown();
  }

  QString FolderQ() const { return QString::fromStdString(Folder()); }

  // What the engine's verification alone says of the table.
  bool Verify(const QString& dataFile) {
    table.Close();
    table.SetTableName((FolderQ() + dataFile).toStdString());
    table.SetExclusive(true);
    const bool sound = table.VerifyTable();
    table.Close();
    return sound;
  }

  // The table's values of `field` read in the order of `index`.
  std::vector<std::string> InIndexOrder(const QString& dataFile, const std::string& index,
                                        const std::string& field) {
    table.Close();
    table.SetTableName((FolderQ() + dataFile).toStdString());
    table.SetExclusive(false);
    // `index` may be empty; with T04_MATE the test then expects the rows by T04_NumMaterial.
    table.SetIndexName(index);
    table.Open();
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
      values.push_back(table.FieldByName(field).AsString());
    table.Close();
    // Cleared because the same component goes on to later calls with other tables, which would
    // otherwise inherit this index.
    table.SetIndexName("");
    return values;
  }

  qorvan::TQORVANTable table;
};

TEST_F(ReorganisationTableFiles, FlippedBytesAreReportedByVerificationAndMendedByRepairAndReindex) {
  ASSERT_TRUE(Verify("T04_MATE.DAT"));
  // PORCA and PORCO are both five bytes long, so the record keeps its length and no offset moves.
  ASSERT_TRUE(PatchFile(FolderQ() + "T04_MATE.dat", "PORCA", "PORCO"));
  EXPECT_FALSE(Verify("T04_MATE.DAT")) << "the flipped bytes break the record's checksum and its name key";

  // Sound describes the table after the call: verification failed just before, so a mended table
  // also gives this outcome.
  EXPECT_EQ(VerifyAndRepair(table, FolderQ(), "T04_MATE.DAT").Outcome, TVerifyOutcome::Sound);
  EXPECT_TRUE(Verify("T04_MATE.DAT"));
  RebuildIndexes(table, FolderQ(), "T04_MATE.DAT");
  EXPECT_TRUE(Verify("T04_MATE.DAT"));

  table.SetTableName((FolderQ() + "T04_MATE.DAT").toStdString());
  std::vector<std::string> names = table.GetIndexNames();
  std::sort(names.begin(), names.end());
  // Unnamed entries are dropped, and the sort above makes the comparison independent of the order
  // in which the engine lists the names.
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"I04_CODBARRA", "I04_NOMEMATERIAL", "I04_NUMGRUPO",
                                             "I04_NUMORIGINAL"}));
  // The rows were inserted as PARAFUSO, PORCA, ARRUELA, so this order can come only from the name
  // index, with the patched value as its key.
  EXPECT_EQ(InIndexOrder("T04_MATE.DAT", "I04_NOMEMATERIAL", "T04_NomeMaterial"),
            (std::vector<std::string>{"ARRUELA", "PARAFUSO", "PORCO"}));
  EXPECT_EQ(InIndexOrder("T04_MATE.DAT", "", "T04_NumMaterial"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(CountRecords(table, FolderQ(), "T04_MATE.DAT"), 3);
  // The key goes on from where it was.
  Exec("Insert Into T04_MATE (T04_NomeMaterial) Values ('PREGO')");
  // Keys 1 to 3 are taken; a repair or rebuild that reset the counter would not give 4.
  EXPECT_EQ(Rows("Select T04_NumMaterial From T04_MATE Where T04_NomeMaterial = 'PREGO'"),
            std::vector<std::string>{"4"});
}

TEST_F(ReorganisationTableFiles, ATableAnotherProcessHoldsIsLeftAloneWithItsIndex) {
  qorvan::test::ChildProcess other;
  ASSERT_EQ(other.Call("reorg_hold " + Folder() + "T06_GRUP.dat"), "ok");
  // Both snapshots are taken while the other process already holds the table, so a later
  // difference would come from the calls below.
  const QByteArray index = FileBytes(FolderQ() + "T06_GRUP.idx");
  const QByteArray data = FileBytes(FolderQ() + "T06_GRUP.dat");
  ASSERT_FALSE(index.isEmpty());

  // The held table is reported as an outcome here, while the rebuild and the count signal it by
  // throwing.
  EXPECT_EQ(VerifyAndRepair(table, FolderQ(), "T06_GRUP.DAT").Outcome, TVerifyOutcome::NoAccess);
  EXPECT_ANY_THROW(RebuildIndexes(table, FolderQ(), "T06_GRUP.DAT"));
  EXPECT_ANY_THROW(CountRecords(table, FolderQ(), "T06_GRUP.DAT"));
  EXPECT_EQ(FileBytes(FolderQ() + "T06_GRUP.idx"), index);
  EXPECT_EQ(FileBytes(FolderQ() + "T06_GRUP.dat"), data);
  // The other tables are not held.
  EXPECT_EQ(VerifyAndRepair(table, FolderQ(), "T07_CC.DAT").Outcome, TVerifyOutcome::Sound);

  ASSERT_EQ(other.Call("reorg_release"), "ok");
  // The same calls succeed after the release, which ties the refusals above to the hold and not to
  // the table.
  EXPECT_EQ(VerifyAndRepair(table, FolderQ(), "T06_GRUP.DAT").Outcome, TVerifyOutcome::Sound);
  EXPECT_NO_THROW(RebuildIndexes(table, FolderQ(), "T06_GRUP.DAT"));
}

TEST_F(ReorganisationTableFiles, AMissingTableIsNotFoundAndOnlyTheSixteenDataFilesAreListed) {
  ASSERT_TRUE(QFile::remove(FolderQ() + "T12_KIT2.dat"));
  EXPECT_EQ(VerifyAndRepair(table, FolderQ(), "T12_KIT2.DAT").Outcome, TVerifyOutcome::NotFound);
  EXPECT_ANY_THROW(CountRecords(table, FolderQ(), "T12_KIT2.DAT"));
  EXPECT_EQ(ReorganisationTables().size(), 16u);
  // The lower-case name must be accepted, so the check ignores case; the name below has the right
  // shape but is not in the list.
  EXPECT_TRUE(IsReorganisationTable("t22_emp2.dat"));
  EXPECT_FALSE(IsReorganisationTable("T05_XXXX.DAT"));
}

TEST(WeeklyReorganisation, IsDueWhenNeverRunOrOnTheEighthDay) {
  const QDate today(2024, 3, 10);
  // With today at 10 March, a last run on 3 March (7 days) is not due and one on 2 March (8 days)
  // is. A null date counts as never run, and a date in the future is not due.
  const struct {
    QDate last;
    bool due;
  } cases[] = {{QDate(), true},
               {today, false},
               {today.addDays(-7), false},
               {today.addDays(-8), true},
               {today.addDays(-400), true},
               {today.addDays(3), false}};
  for (const auto& c : cases)
    EXPECT_EQ(WeeklyReorganisationDue(c.last, today), c.due) << c.last.toString().toStdString();
}

} // namespace reorganisation_tables_test
} // namespace quendor::testing
