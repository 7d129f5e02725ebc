// Verify, repair, optimise, upgrade, delimited text files and table streams of the table component on
// a local session and through the real server on the same folder: the same results, files, rows, log
// lines and steps in the same order; file names the server refuses; cached updates applied to a remote
// table with a failed record answered by the client's handler.

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/streams.h"
#include "tests/engine/components/session_kinds_fixture.h"
#include "tests/engine/tables/old_table_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace qorvan::test {
namespace remote_table_files_test {

using platform::TUpdateAction;
using platform::TVariant;

// Each case runs twice. MakeTable gives a component on the case's session, while MakeLocalTable
// always goes through the default session's "db". Both reach the same folder, so work done through
// the server can be checked, disturbed or blocked locally and in the files themselves.
class RemoteTableFiles : public SessionKindsTest {
protected:
  // estoque with A1 (5), B2 (2), C3 (9), made on the folder's local session.
  void FillEstoque() {
    CreateEstoque();
    // The order of these inserts matters: the verify case finds B2's bytes as the second record of
    // the data file, and the optimise case expects the physical order to change away from it.
    auto table = MakeLocalTable();
    table->Open();
    Insert(*table, "A1", 5, "Alfa");
    Insert(*table, "B2", 2, "Beta");
    Insert(*table, "C3", 9, "Gama");
  }

  // The names of the folder's files.
  std::set<std::string> FileNames() const {
    // A directory iterator promises no order, so the names go into a set, which makes two
    // snapshots of the folder comparable.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // A text file of the folder as the session names it: a plain name for the server, a path here.
  std::string TextFile(const std::string& name) const { return Remote() ? name : dir.File(name); }

  // code -> quantity through the index `index`.
  static std::map<std::string, int> RowsOf(TQORVANTable& table, const std::string& index = "") {
    // The index stays selected and the table stands at its end afterwards. The map sorts by code
    // and keeps one entry per code, so a comparison shows which rows the index reaches, not the
    // order it gives them nor repeated codes.
    table.SetIndexName(index);
    std::map<std::string, int> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows[table.FieldByName("Codigo").AsString()] = table.FieldByName("Qtde").AsInteger();
    return rows;
  }

  // Log lines ("log: ...", their time cut off) and steps ("step: name percent") in arrival order.
  struct TReports {
    // Log lines and steps share one vector so that their order relative to each other can be
    // compared, not just the order within each kind.
    std::vector<std::string> Events;
    void Log(const std::string& line) {
      const size_t at = line.find(" at ");
      // Position plus 3 keeps " at" and drops the space and time after it: "... estoque started at
      // 10:15" becomes "log: ... estoque started at". A line without " at " is kept whole.
      Events.push_back("log: " + (at == std::string::npos ? line : line.substr(0, at + 3)));
    }
    void Step(const std::string& step, uint16_t percent) {
      Events.push_back("step: " + step + " " + std::to_string(percent));
    }
  };
  // The handlers hold `reports` by reference, so it must outlive any verification run with them.
  // Calling this again on the same table replaces the earlier target, which is how one component
  // fills several reports in turn.
  void ReportVerify(TQORVANTable& table, TReports& reports) {
    table.OnVerifyLog = [&reports](TQORVANDataSet&, const std::string& line) { reports.Log(line); };
    table.OnVerifyProgress = [&reports](TQORVANDataSet&, const std::string& step, uint16_t percent) {
      reports.Step(step, percent);
    };
  }
  void ReportRepair(TQORVANTable& table, TReports& reports) {
    table.OnRepairLog = [&reports](TQORVANDataSet&, const std::string& line) { reports.Log(line); };
    table.OnRepairProgress = [&reports](TQORVANDataSet&, const std::string& step, uint16_t percent) {
      reports.Step(step, percent);
    };
  }

  // Returns 0 when the call ends without an error, so a test for a code also fails if nothing was
  // thrown. Exceptions of other types pass through and fail the case.
  static uint16_t CodeOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EQORVANEngineError& e) {
      return e.ErrorCode();
    }
    return 0;
  }
};

TEST_P(RemoteTableFiles, VerifyAndRepairGiveTheSameResultsLogLinesAndStepsInOrder) {
  FillEstoque();
  int64_t recordLength = 0, headerSize = 0, qtdeOffset = 0;
  {
    // The record layout is read from an open cursor rather than written here as constants. The
    // component lives only in this block, so it does not hold the table open when verification
    // starts.
    auto local = MakeLocalTable();
    local->Open();
    TDataCursor& cursor = *local->Cursor();
    recordLength = cursor.DataTable()->DataFile().IOBlockSize();
    headerSize = cursor.DataTable()->DataFile().HeaderSize();
    qtdeOffset = cursor.GetFieldDefinitionByName("Qtde").Offset;
  }
  auto table = MakeTable();
  TReports sound;
  ReportVerify(*table, sound);
  EXPECT_TRUE(table->VerifyTable());
  // The whole list is compared, so an extra, missing or reordered event fails. The record step
  // reports 33, 66 and 100, in line with three records: 1 * 100 / 3 = 33 and 2 * 100 / 3 = 66.
  const std::vector<std::string> soundEvents = {
      "log: Verification of table estoque started at",
      "step: Verifying headers 0",
      "step: Verifying headers 100",
      "step: Verifying record, index, and BLOB data 0",
      "step: Verifying record, index, and BLOB data 33",
      "step: Verifying record, index, and BLOB data 66",
      "step: Verifying record, index, and BLOB data 100",
      "step: Verifying index data 0",
      "step: Verifying index data 50",
      "step: Verifying index data 100",
      "step: Verifying index data 100",
      "log: Verification of table estoque completed at",
  };
  EXPECT_EQ(sound.Events, soundEvents);

  // B2's quantity becomes 77 in the data file: its checksum and the quantity index no longer agree.
  {
    // Opening for both reading and writing keeps the file's content; opening for writing alone
    // would truncate it and destroy the table instead of damaging one value.
    std::fstream file(dir.File("estoque.dat"), std::ios::in | std::ios::out | std::ios::binary);
    uint8_t value[4];
    PutInt32(value, 77);
    // Skips the header and one whole record (A1) to reach B2, then goes to one byte past the
    // field's offset, where the four bytes of the quantity lie.
    file.seekp(headerSize + recordLength + qtdeOffset + 1);
    file.write(reinterpret_cast<const char*>(value), 4);
  }
  // Taken after the damage and just before the repair, so any file the repair leaves behind shows
  // up as a difference.
  const std::set<std::string> names = FileNames();
  TReports damaged;
  ReportVerify(*table, damaged);
  EXPECT_FALSE(table->VerifyTable());
  const std::vector<std::string> findings = {
      "log: Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely "
      "corrupted",
      "log: Indexes do not match record data and are invalid",
  };
  // Only these two findings are looked for, since the damaged run may log other lines as well; the
  // full list is printed if one is absent.
  for (const std::string& finding : findings)
    EXPECT_NE(std::find(damaged.Events.begin(), damaged.Events.end(), finding), damaged.Events.end())
        << finding << "\n"
        << ::testing::PrintToString(damaged.Events);

  TReports repair;
  ReportRepair(*table, repair);
  // False here means that the repair met errors, not that it failed: the log line below ends in
  // "error fixed", and the next verification returns true with the events of a sound table.
  EXPECT_FALSE(table->RepairTable());
  ASSERT_GE(repair.Events.size(), 2u);
  EXPECT_EQ(repair.Events.front(), "log: Repair of table estoque started at");
  EXPECT_EQ(repair.Events.back(), "log: Repair of table estoque completed at");
  EXPECT_NE(
      std::find(repair.Events.begin(), repair.Events.end(),
                "log: Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
                "most likely corrupted, error fixed"),
      repair.Events.end())
      << ::testing::PrintToString(repair.Events);
  EXPECT_EQ(FileNames(), names) << "a repair leaves no other file behind";
  TReports again;
  ReportVerify(*table, again);
  EXPECT_TRUE(table->VerifyTable());
  EXPECT_EQ(again.Events, soundEvents);

  table->Open();
  // The repair keeps the 77 it finds in the record and brings checksum and indexes into line with
  // it; it does not bring back the 2. Reading through PorQtde shows that the quantity index
  // reaches all three rows again.
  const std::map<std::string, int> expected{{"A1", 5}, {"B2", 77}, {"C3", 9}};
  EXPECT_EQ(RowsOf(*table, "PorQtde"), expected);
  table->Close();
  // Only a closed table of the session's own, exclusively.
  auto open = MakeLocalTable();
  // A second component, on the local session, holds the table open while `table` itself is closed,
  // so the refusal comes from the other user. Only a nonzero code is required.
  open->Open();
  EXPECT_NE(CodeOf([&] { table->RepairTable(); }), 0) << "the table is in use";
}

TEST_P(RemoteTableFiles, OptimiseAndUpgradeRewriteTheFilesAlike) {
  FillEstoque();
  auto table = MakeTable();
  std::vector<uint16_t> progress;
  table->OnOptimizeProgress = [&](TQORVANDataSet&, uint16_t percent) { progress.push_back(percent); };
  table->OptimizeTable("PorQtde");
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  table->Open();
  table->SetIndexName("");
  std::vector<std::string> physical;
  auto local = MakeLocalTable();
  local->Open();
  // Reading by physical position shows how the records lie in the file. With quantities 5, 2 and
  // 9, the order of PorQtde puts B2 first, then A1, then C3.
  local->Cursor()->SetIndexPos(kPhysicalOrderPos);
  for (local->First(); !local->Eof(); local->Next())
    physical.push_back(local->FieldByName("Codigo").AsString());
  EXPECT_EQ(physical, (std::vector<std::string>{"B2", "A1", "C3"})) << "records in the order of PorQtde";
  local->Close();
  table->Close();

  // An upgrade of a table of an older version, with its log lines.
  const test::OldTable old(5);
  old.WriteFiles(dir.File("antigo"));
  auto antigo = MakeTable("antigo");
  std::vector<std::string> log;
  antigo->OnUpgradeLog = [&](TQORVANDataSet&, const std::string& line) { log.push_back(line); };
  antigo->UpgradeTable();
  // The upgrade leaves a file with the upgrade extension beside the table, on the folder's side
  // even when the request came from a client.
  EXPECT_TRUE(std::filesystem::exists(dir.File("antigo" + DataEngine().DataUpgradeExtension)));
  EXPECT_NE(
      std::find(log.begin(), log.end(), "Index definitions of antigo upgraded to latest table version 4.00"),
      log.end())
      << ::testing::PrintToString(log);
  antigo->Open();
  antigo->SetIndexName("PorCodigo");
  std::vector<std::string> codes;
  for (antigo->First(); !antigo->Eof(); antigo->Next())
    codes.push_back(antigo->FieldByName("Codigo").AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"A1", "B2", "C3"}));
  // Moving past the end sets Eof but leaves the last record current, so the memo read here is the
  // one of C3.
  EXPECT_EQ(antigo->FieldByName("Obs").AsString(), test::Memo()) << "on the last of them";
}

TEST_P(RemoteTableFiles, ExportAndImportWriteAndReadTheSameFile) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  // The active index decides the order of the exported lines, which the exact text comparison
  // below relies on.
  table->SetIndexName("PorCodigo");
  int exportEvents = 0;
  table->OnExportProgress = [&](TQORVANDataSet&, uint16_t) { ++exportEvents; };
  // Through a server the counts do not travel: 0.
  EXPECT_EQ(table->ExportTable(TextFile("estoque.txt"), ',', true, {"Codigo", "Qtde", "Nome"}),
            Remote() ? 0 : 3);
  // Strings are quoted and integers are not, lines end in CR LF, and the heading line is there
  // because the third argument is true.
  EXPECT_EQ(ReadTextFile(dir.File("estoque.txt")),
            "Codigo,Qtde,Nome\r\n\"A1\",5,\"Alfa\"\r\n\"B2\",2,\"Beta\"\r\n\"C3\",9,\"Gama\"\r\n");
  EXPECT_GT(exportEvents, 0);
  // The unknown column is refused before the file is touched. Otherwise the earlier export would
  // be gone or would begin with other headings; the 17 characters compared are the 16 of the
  // heading line plus its CR.
  EXPECT_EQ(CodeOf([&] {
              table->ExportTable(TextFile("estoque.txt"), ',', true, {"Codigo", "Nenhum"});
            }),
            9985);
  EXPECT_EQ(ReadTextFile(dir.File("estoque.txt")).substr(0, 17), "Codigo,Qtde,Nome\r") << "the file stays";

  table->CopyTable("", "destino", false);
  auto target = MakeTable("destino");
  target->SetExclusive(true);
  target->Open();
  target->ImportTable(TextFile("estoque.txt"), ',', true);
  EXPECT_EQ(RowsOf(*target, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}, {"B2", 2}, {"C3", 9}}));
  {
    std::ofstream out(dir.File("mais.txt"), std::ios::binary);
    // The first line has three values for the three columns named below; 'lixo' falls on a column
    // the table lacks and is dropped, so D4 gets 7. The second line has four values and must fail.
    // The single quotes are accepted as well as the double ones an export writes.
    out << "'D4','lixo',7\r\n'E5','lixo',8,9\r\n";
  }
  // CodeOf would give only the code; here the message and the line number, counted from 1, must
  // arrive too, including through the server.
  try {
    target->ImportTable(TextFile("mais.txt"), ',', false, {"Codigo", "Naoexiste", "Qtde"});
    ADD_FAILURE() << "a line of too many values imported";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_IMPORTERROR);
    EXPECT_EQ(e.ErrorMessage(), "Invalid number of fields in import data");
    EXPECT_EQ(e.ErrorLine(), 2);
  }
  EXPECT_EQ(RowsOf(*target, "PorCodigo").at("D4"), 7) << "the lines before the failure stay";
}

TEST_P(RemoteTableFiles, AQueryResultExportsIntoTheDatabaseFolderAndImportsFromThere) {
  FillEstoque();
  // Quantities above 4 leave A1 (5) and C3 (9), so the result starts with two rows and the import
  // below makes it three.
  auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > 4 ORDER BY Codigo");
  query->Open();
  query->ExportTable(TextFile("saida.txt"), ';', false, {"Codigo", "Qtde"});
  EXPECT_EQ(ReadTextFile(dir.File("saida.txt")), "\"A1\";5\r\n\"C3\";9\r\n");
  {
    std::ofstream out(dir.File("mais.txt"), std::ios::binary);
    out << "'F6',60\r\n";
  }
  query->ImportTable(TextFile("mais.txt"), ',', false, {"Codigo", "Qtde"});
  EXPECT_EQ(query->RecordCount(), 3) << "the result's copy of the rows took the line";
  auto table = MakeLocalTable();
  table->Open();
  EXPECT_EQ(RowsOf(*table).size(), 3u) << "the table did not";
}

TEST_P(RemoteTableFiles, TheServerRefusesFileNamesOutsideTheDatabaseFolder) {
  if (!Remote())
    GTEST_SKIP() << "a local caller may name any path";
  FillEstoque();
  std::filesystem::create_directory(dir.File("sub"));
  {
    // The file lies inside the database folder, so the first name in the list points to something
    // that exists and is refused for being a path, not for being absent.
    std::ofstream out(dir.File("fora.txt"), std::ios::binary);
    out << "\"Z9\",1\r\n";
  }
  // The link has a plain name that a check of the text alone would let through; following it on
  // export would overwrite its target.
  std::filesystem::create_symlink(dir.File("fora.txt"), dir.File("elo.txt"));
  auto table = MakeTable();
  table->SetExclusive(true);
  table->Open();
  // The bytes of the data file are kept because several names below point at the table's own
  // files, where an accepted export would write over them.
  const auto datBefore = ReadTextFile(dir.File("estoque.dat"));
  struct Case {
    std::string name;
    const char* why;
  };
  const std::vector<Case> cases = {
      {dir.File("fora.txt"), "a path"},
      {"../fora.txt", "a parent folder"},
      {"sub/x.txt", "a sub-folder"},
      {"sub\\x.txt", "a sub-folder, other separator"},
      {"c:x.txt", "a drive"},
      {"", "no name"},
      {".", "the folder itself"},
      {"..", "the parent"},
      {"elo.txt", "a link"},
      {"sub", "a folder"},
      {"estoque.dat", "a table's data file"},
      {"ESTOQUE.IDX", "a table's index file in capitals"},
      {"estoque.blb", "a table's BLOB file"},
      {"qorvan.lck", "the lock file"},
      {std::string(300, 'x'), "too long"},
  };
  // Each name is tried in both directions, and each direction answers with its own error code. The
  // trace names the case when an expectation fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CodeOf([&] { table->ExportTable(c.name, ',', false, {"Codigo"}); }), QORVAN_EXPORTERROR);
    EXPECT_EQ(CodeOf([&] {
                table->ImportTable(c.name, ',', false, {"Codigo", "Qtde"});
              }),
              QORVAN_IMPORTERROR);
  }
  EXPECT_EQ(ReadTextFile(dir.File("fora.txt")), "\"Z9\",1\r\n") << "the link's target is untouched";
  EXPECT_EQ(ReadTextFile(dir.File("estoque.dat")), datBefore);
  EXPECT_EQ(RowsOf(*table).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/x.txt")));
}

TEST_P(RemoteTableFiles, StreamsCarryTheVisibleRecordsAndABadStreamIsRefused) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  // The filter leaves A1 (5) and C3 (9) visible and hides B2 (2). The stream must carry just those
  // two, as the loaded copy shows.
  table->SetFilter("Qtde >= 5");
  table->SetFiltered(true);
  platform::TMemoryStream stream;
  int saveEvents = 0;
  table->OnSaveToStreamProgress = [&](TQORVANDataSet&, uint16_t) { ++saveEvents; };
  table->SaveToStream(stream);
  EXPECT_GT(saveEvents, 0);

  table->CopyTable("", "destino", false);
  auto target = MakeTable("destino");
  target->Open();
  int loadEvents = 0;
  target->OnLoadFromStreamProgress = [&](TQORVANDataSet&, uint16_t) { ++loadEvents; };
  // Saving has moved the stream's position to its end, and loading reads from the current
  // position, so it has to be rewound first.
  stream.SetPosition(0);
  target->LoadFromStream(stream);
  EXPECT_GT(loadEvents, 0);
  EXPECT_EQ(RowsOf(*target, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}, {"C3", 9}}));

  // A stream cut inside its last record, one with a wrong signature: 11312; the records before the
  // cut stay.
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.Read(bytes.data(), stream.Size());
  // The table is emptied so that the rows found at the end can only have come from the two broken
  // streams.
  target->Close();
  target->EmptyTable();
  target->Open();
  // The first stream loses its last 3 bytes, which cuts into C3's record; the second has its first
  // byte replaced. Both end in the same error code.
  for (const std::string& bad : {bytes.substr(0, bytes.size() - 3), "x" + bytes.substr(1)}) {
    platform::TMemoryStream broken;
    broken.Write(bad.data(), static_cast<int64_t>(bad.size()));
    broken.SetPosition(0);
    try {
      target->LoadFromStream(broken);
      ADD_FAILURE() << "a broken stream loaded";
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), QORVAN_LOADSTREAMERROR);
    }
  }
  target->Refresh();
  // A1 comes from the cut stream, whose first record was complete. C3 is absent, so neither the
  // cut record nor anything from the stream with the wrong signature was stored.
  EXPECT_EQ(RowsOf(*target, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}}));
}

TEST_P(RemoteTableFiles, CachedUpdatesApplyAndAFailedRecordIsAnsweredByTheHandler) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  table->SetIndexName("PorCodigo");
  // From here on posts are held in the component until ApplyCachedUpdates, so the other user below
  // still finds B2 with its old quantity.
  table->BeginCachedUpdates();
  ASSERT_TRUE(table->FindKey({TVariant("B2")}));
  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(20);
  table->Post();
  ASSERT_TRUE(table->FindKey({TVariant("C3")}));
  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(30);
  table->Post();
  Insert(*table, "D4", 40);

  // Meanwhile another user changes B2.
  {
    // The cached change of B2 started from quantity 2. Once this post stores 3, the record no
    // longer matches what the cache remembers, and applying that one update must fail.
    auto other = MakeLocalTable();
    other->Open();
    other->SetIndexName("PorCodigo");
    ASSERT_TRUE(other->FindKey({TVariant("B2")}));
    other->Edit();
    other->FieldByName("Qtde").SetAsInteger(3);
    other->Post();
  }
  std::vector<std::pair<std::string, int>> seen;
  std::vector<std::string> errors;
  // The handler answers through `action`, which is passed by reference. Skipping gives up the
  // failed record's change and lets the remaining updates go on.
  table->OnCachedUpdateError = [&](TQORVANDataSet&, TQORVANRecord& record, const std::exception& error,
                                   TUpdateType type, TUpdateAction& action) {
    seen.emplace_back(record.FieldByName("Codigo").AsString(), static_cast<int>(type));
    // The handler sees the error the table raised, with its code, also through the server.
    const auto* engineError = dynamic_cast<const EQORVANEngineError*>(&error);
    errors.push_back(engineError != nullptr ? engineError->Message() : std::string("not an engine error"));
    action = TUpdateAction::uaSkip;
  };
  // B2 fails first, yet C3 and D4 must still be applied after it. The handler is expected once,
  // for B2's update alone.
  table->ApplyCachedUpdates();
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, int>>{{"B2", static_cast<int>(TUpdateType::utUpdate)}}));
  EXPECT_EQ(errors,
            (std::vector<std::string>{"QORVAN Engine Error # 8708 Record has been changed or deleted by "
                                      "another user, session, or table cursor in the table 'estoque'"}));
  auto check = MakeLocalTable();
  check->Open();
  // Read through a separate local component, so these are the stored rows: B2 keeps the other
  // user's 3 instead of the cached 20, while C3 (30) and D4 (40) went in.
  EXPECT_EQ(RowsOf(*check, "PorCodigo"),
            (std::map<std::string, int>{{"A1", 5}, {"B2", 3}, {"C3", 30}, {"D4", 40}}));
}

// A parameterised case does not run until its suite is instantiated; this line supplies both kinds
// and must name the fixture used in the TEST_P lines above.
QORVAN_ON_BOTH_SESSION_KINDS(RemoteTableFiles);

} // namespace remote_table_files_test
} // namespace qorvan::test
