// The table component's maintenance over real table files: verify and repair of a table whose bytes
// were damaged, the upgrade of a table written by an older version, alter, and the other operations
// with their refusals and events.

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"
#include "platform/data/streams.h"
#include "tests/engine/components/components_fixture.h"
#include "tests/engine/tables/old_table_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace qorvan::test {
namespace table_maintenance_test {

using platform::TVariant;

// Runs the maintenance operations on real table files in the fixture's directory and judges each
// result by reading the table or its files back. Most tests fill estoque with FillEstoque, take a
// handle of their own, run an operation and compare what Rows then returns. Event handlers capture
// local variables by reference, so a test sees what was reported and, for data loss, decides the
// answer. Several operations refuse an open table, which is why the tests open and close their
// handles so often.
class TableMaintenance : public ComponentsTest {
protected:
  // estoque with A1 (5), B2 (2), C3 (9).
  void FillEstoque() {
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    // The order of insertion matters: B2 becomes the second physical record, which the damage test
    // locates by offset, and the three records use up the automatic IDs 1 to 3.
    Insert(*table, "A1", 5, "Alfa");
    Insert(*table, "B2", 2, "Beta");
    Insert(*table, "C3", 9, "Gama");
  }

  // Takes a snapshot of the table directory, file name to bytes. Comparing two snapshots shows a
  // changed, added or removed file alike.
  std::map<std::string, std::vector<uint8_t>> Files() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      // Binary mode keeps the bytes exactly as stored, with no translation of line ends.
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
  }

  // code -> quantity, read through the index `index`.
  static std::map<std::string, int> Rows(TQORVANTable& table, const std::string& index = "") {
    // The chosen index stays active after the call, and the loop leaves the table past its last
    // record. Callers that go on reading must move first, but may rely on the index.
    table.SetIndexName(index);
    std::map<std::string, int> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows[table.FieldByName("Codigo").AsString()] = table.FieldByName("Qtde").AsInteger();
    // The map is sorted by code and holds each code once, so it proves which records an index
    // reaches but not the order in which it yields them.
    return rows;
  }

  // Matches a part of a line, so the tests do not depend on the full wording of a message. An
  // empty log gives false.
  static bool HasLineWith(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(TableMaintenance, VerifyFindsDamagedBytesWithoutWritingAndRepairMendsThem) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  TDataCursor& cursor = *table->Cursor();
  // The layout can be read only through the open table's cursor, so the numbers are copied out
  // here and used after Close to address bytes in the file directly.
  const int64_t recordLength = cursor.DataTable()->DataFile().IOBlockSize();
  const int64_t headerSize = cursor.DataTable()->DataFile().HeaderSize();
  const int64_t qtdeOffset = cursor.GetFieldDefinitionByName("Qtde").Offset;
  EXPECT_THROW(table->VerifyTable(), platform::EDatabaseError) << "a closed table only";
  table->Close();

  // The same log serves each verification in this test, so it is cleared before a run whose lines
  // are to be looked at alone.
  std::vector<std::string> log;
  std::vector<std::string> steps;
  table->OnVerifyLog = [&](TQORVANDataSet& sender, const std::string& line) {
    EXPECT_EQ(&sender, table.get());
    log.push_back(line);
  };
  table->OnVerifyProgress = [&](TQORVANDataSet&, const std::string& step, uint16_t) {
    steps.push_back(step);
  };
  // The undamaged table must pass first; otherwise the later failure would not prove that the
  // changed bytes were noticed.
  EXPECT_TRUE(table->VerifyTable());
  EXPECT_FALSE(steps.empty());

  // B2's quantity becomes 77 in the data file: its checksum and the quantity index no longer agree.
  {
    // Opening for both reading and writing keeps the existing contents. Output mode alone would
    // truncate the data file.
    std::fstream file(dir.File("estoque.dat"), std::ios::in | std::ios::out | std::ios::binary);
    uint8_t value[4];
    PutInt32(value, 77);
    // Skips the header and one whole record to reach the second record, B2, then goes one byte
    // past the field's offset to its value. With a header of 512, records of 64 and an offset of
    // 20, the position would be 512 + 64 + 20 + 1 = 597.
    file.seekp(headerSize + recordLength + qtdeOffset + 1);
    file.write(reinterpret_cast<const char*>(value), 4);
  }
  // Taken after the stream's block has ended, so the four bytes are flushed and the snapshot
  // already contains the damage.
  const auto damaged = Files();
  log.clear();
  EXPECT_FALSE(table->VerifyTable());
  // Physical records are numbered from 1, so the record that starts one record length after the
  // header is # 2.
  EXPECT_TRUE(HasLineWith(log, "Checksum for physical record # 2")) << ::testing::PrintToString(log);
  EXPECT_EQ(Files(), damaged) << "a verification writes nothing";

  std::vector<std::string> repairLog;
  table->OnRepairLog = [&](TQORVANDataSet&, const std::string& line) { repairLog.push_back(line); };
  // False here means that errors were found, not that the repair failed. The verification that
  // follows is what shows the table is mended.
  EXPECT_FALSE(table->RepairTable());
  EXPECT_TRUE(HasLineWith(repairLog, "error fixed")) << ::testing::PrintToString(repairLog);
  log.clear();
  EXPECT_TRUE(table->VerifyTable()) << ::testing::PrintToString(log);

  // The mended table reads the same through every index.
  table->Open();
  // Repair keeps the bytes it finds in the data file: B2 stays at 77 rather than returning to 2,
  // and the checksum and the quantity index are brought into line with that.
  const std::map<std::string, int> expected{{"A1", 5}, {"B2", 77}, {"C3", 9}};
  EXPECT_EQ(Rows(*table), expected);
  EXPECT_EQ(Rows(*table, "PorCodigo"), expected);
  EXPECT_EQ(Rows(*table, "PorQtde"), expected);
  // The last Rows call left PorQtde active, so the single key value is searched as a quantity.
  EXPECT_TRUE(table->FindKey({TVariant(77)}));
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "B2");
}

TEST_F(TableMaintenance, UpgradeConvertsATableOfAnOlderVersion) {
  // The old files are written directly instead of through FillEstoque, since a table created by
  // the engine would already be in the current format.
  const test::OldTable old(5);
  old.WriteFiles(dir.File("estoque"));
  const TDataEngine& engine = DataEngine();

  auto table = MakeTable();
  // Closed, the table says which format its file is in, so the caller knows it needs the upgrade.
  EXPECT_EQ(table->VersionNum(), "3.00");
  std::vector<std::string> log;
  table->OnUpgradeLog = [&](TQORVANDataSet&, const std::string& line) { log.push_back(line); };
  table->UpgradeTable();
  EXPECT_TRUE(std::filesystem::exists(dir.File("estoque" + engine.DataUpgradeExtension)));
  EXPECT_EQ(table->VersionNum(), "4.00");

  table->Open();
  table->SetIndexName("PorCodigo");
  // A list is used here instead of Rows because the order delivered by the upgraded index is part
  // of the check.
  std::vector<std::string> codes;
  for (table->First(); !table->Eof(); table->Next())
    codes.push_back(table->FieldByName("Codigo").AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"A1", "B2", "C3"}));
  // In code order the last record is C3; its decimal number and memo text must survive the
  // conversion too.
  table->Last();
  EXPECT_DOUBLE_EQ(table->FieldByName("Preco").AsFloat(), 12.34);
  EXPECT_EQ(table->FieldByName("Obs").AsString(), test::Memo());
  table->Close();
  // An upgraded table is current: a second run changes nothing but says so.
  log.clear();
  table->UpgradeTable();
  EXPECT_FALSE(log.empty());
}

TEST_F(TableMaintenance, AlterAddsAFieldKeepingNumbersRecordsAndTheAutoIncrement) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  // AlterTable needs a closed table, yet the field definitions edited below are still held after
  // closing.
  table->Close();
  table->GetIndexNames();
  // This is a reference to the table's own list, so assigning the altered list to it is what hands
  // the new structure to AlterTable.
  TQORVANFieldDefs& defs = table->TableFieldDefs();
  ASSERT_EQ(defs.Count(), 5);
  // The new field stands first in the list but is numbered after the highest existing one.
  TQORVANFieldDefs altered;
  altered.Add("Preco", platform::ftBCD, 2);
  for (int i = 0; i < defs.Count(); ++i)
    altered.AddDef(defs[i]);
  defs = altered;
  // This adds a definition only; the index is built by AlterTable, and reading through PorNome
  // below proves it.
  table->IndexDefs().Add("PorNome", "Nome");
  std::vector<uint16_t> progress;
  table->OnAlterProgress = [&](TQORVANDataSet&, uint16_t percent) { progress.push_back(percent); };
  TQORVANTable::TCreateOptions options;
  // With -1 the counter continues from the table's own value: the IDs 1 to 3 are taken, so D4
  // receives 4.
  options.LastAutoIncValue = -1;
  table->AlterTable(options);

  table->Open();
  std::vector<std::string> names;
  for (int i = 0; i < table->Fields().Count(); ++i)
    names.push_back(table->Fields()[i].FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"Preco", "ID", "Codigo", "Qtde", "Nome", "Obs"}));
  EXPECT_EQ(table->TableFieldDefs().Find("Preco").FieldNo, 1);
  EXPECT_EQ(Rows(*table, "PorNome"), (std::map<std::string, int>{{"A1", 5}, {"B2", 2}, {"C3", 9}}));
  // Rows left the table past the end with PorNome active, so First goes to Alfa, the lowest name.
  // Records from before the change hold null in the new field.
  table->First();
  EXPECT_TRUE(table->FieldByName("Preco").IsNull());
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "Alfa");
  Insert(*table, "D4", 1);
  EXPECT_EQ(table->FieldByName("ID").AsInteger(), 4) << "the counter carried over";
  EXPECT_THROW(table->AlterTable(options), platform::EDatabaseError) << "a closed table only";
  EXPECT_FALSE(progress.empty());
}

TEST_F(TableMaintenance, DataLossIsAskedAndAStopLeavesTheTableAsItWas) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  // D4 repeats the quantity 5 of A1, which is the conflict the unique index runs into.
  Insert(*table, "D4", 5, "Delta");
  table->Close();
  struct Loss {
    TDataLossCause cause;
    std::string context;
    // The memberwise comparison lets whole lists of losses be compared in one expectation.
    bool operator==(const Loss&) const = default;
  };
  std::vector<Loss> losses;
  // Captured by reference, so the one handler first answers stop and, once this is set to true, go
  // on.
  bool goOn = false;
  table->OnDataLost = [&](TQORVANDataSet&, TDataLossCause cause, const std::string& context,
                          bool& continueWork, bool&) {
    losses.push_back({cause, context});
    continueWork = goOn;
  };
  int indexProgress = 0;
  table->OnIndexProgress = [&](TQORVANDataSet&, uint16_t) { ++indexProgress; };

  // A second quantity 5 breaks a unique index: stopped, the table has no such index and every record.
  table->AddIndex("PorQtdeUnica", "Qtde", {platform::TIndexOption::ixUnique});
  EXPECT_EQ(losses, (std::vector<Loss>{{TDataLossCause::dlKeyViolation, "PorQtdeUnica"}}));
  std::vector<std::string> names = table->GetIndexNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PorQtdeUnica"), 0);
  // Names do not convert to numbers: stopped at the first, the table keeps its fields and values.
  table->GetIndexNames();
  table->Open();
  table->Close();
  // Changes only the definition held in memory. AlterTable would have to turn texts such as Alfa
  // into integers, which raises the conversion loss.
  table->TableFieldDefs().Find("Nome").SetDataType(platform::ftInteger);
  TQORVANTable::TCreateOptions options;
  options.LastAutoIncValue = -1;
  losses.clear();
  table->AlterTable(options);
  // The assertion must end the test when the list is empty, because front on an empty vector is
  // undefined.
  ASSERT_FALSE(losses.empty());
  EXPECT_EQ(losses.front(), (Loss{TDataLossCause::dlFieldConversion, "Nome"}));
  table->Open();
  // The reopened table takes its type from the file, so this shows that the edited definition was
  // not stored by the stopped alter.
  EXPECT_EQ(table->FieldByName("Nome").DataType(), platform::ftString);
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "Alfa");
  EXPECT_EQ(table->RecordCount(), 4);
  table->Close();

  // Going on drops the later record of the two.
  goOn = true;
  losses.clear();
  table->AddIndex("PorQtdeUnica", "Qtde", {platform::TIndexOption::ixUnique});
  EXPECT_EQ(losses.size(), 1u);
  EXPECT_GT(indexProgress, 0);
  table->Open();
  // A1 keeps the quantity 5 and D4 is gone, so the four records become three.
  EXPECT_EQ(Rows(*table, "PorQtdeUnica"), (std::map<std::string, int>{{"A1", 5}, {"B2", 2}, {"C3", 9}}));
}

TEST_F(TableMaintenance, CreateTakesThePersistentDataFieldsWhenNoDefinitionsAreGiven) {
  auto table = MakeTable("notas");
  table->CreateField("Numero", platform::ftInteger).SetRequired(true);
  table->CreateField("Cliente", platform::ftString, 40);
  // A calculated field has no stored value, so it gets no column. Of the four fields named here,
  // counting the one in FieldDefs, only Numero and Cliente reach the table.
  table->CreateField("Dobro", platform::ftInteger, 0, platform::TFieldKind::fkCalculated);
  table->FieldDefs().Add("Ignorado", platform::ftInteger);
  table->CreateTable();
  // A second handle reads the structure from the created file instead of from what the first one
  // holds in memory.
  auto check = MakeTable("notas");
  check->Open();
  TQORVANFieldDefs& defs = check->TableFieldDefs();
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs[0].Name, "Numero");
  EXPECT_TRUE(defs[0].Required());
  EXPECT_EQ(defs[1].Name, "Cliente");
  EXPECT_EQ(defs[1].Size, 40);
}

TEST_F(TableMaintenance, CopyRenameEmptyOptimiseAndIndexDrops) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  // The filter passes A1 (5) and C3 (9) and rejects B2 (2), so the copy must hold two records.
  table->SetFilter("Qtde > 2");
  table->SetFiltered(true);
  int copyEvents = 0;
  table->OnCopyProgress = [&](TQORVANDataSet&, uint16_t) { ++copyEvents; };
  // An open table copies what it shows.
  table->CopyTable("", "copia");
  try {
    table->CopyTable("", "estoque");
    ADD_FAILURE() << "a table copied onto itself";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 13060);
  }
  // Closed-only operations refuse an open table; nothing happens to it.
  const std::vector<std::pair<const char*, std::function<void()>>> closedOnly{
      {"rename", [&] { table->RenameTable("x"); }},
      {"optimise", [&] { table->OptimizeTable(); }},
      {"repair", [&] { table->RepairTable(); }},
      {"upgrade", [&] { table->UpgradeTable(); }},
      {"delete", [&] { table->DeleteTable(); }}};
  for (const auto& [name, operation] : closedOnly)
    EXPECT_THROW(operation(), platform::EDatabaseError) << name;
  table->Close();

  auto copy = MakeTable("copia");
  copy->Open();
  EXPECT_EQ(Rows(*copy, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}, {"C3", 9}}));
  copy->Close();
  copy->RenameTable("copia2");
  // The component takes on the new name, so the EmptyTable call below works on copia2.
  EXPECT_EQ(copy->TableName(), "copia2");
  EXPECT_FALSE(std::filesystem::exists(dir.File("copia.dat")));
  copy->EmptyTable();
  copy->Open();
  EXPECT_EQ(copy->RecordCount(), 0);
  copy->Close();

  // Optimising in the order of the codes keeps every record and index.
  std::vector<uint16_t> optimiseProgress;
  table->OnOptimizeProgress = [&](TQORVANDataSet&, uint16_t percent) { optimiseProgress.push_back(percent); };
  table->OptimizeTable("PorCodigo", true);
  EXPECT_FALSE(optimiseProgress.empty());
  // Rewriting the records in another order moves them in the file, so a verification confirms that
  // the indexes still agree with them.
  EXPECT_TRUE(table->VerifyTable());

  // Dropping every index on the open exclusive table leaves it on the primary order.
  table->SetExclusive(true);
  // Without this the filter set at the start would still hide B2 from the final comparison.
  table->SetFiltered(false);
  table->Open();
  // Makes one of the indexes to be dropped the active one, so the test also covers the table
  // losing the order it is using.
  table->SetIndexName("PorQtde");
  table->DeleteAllIndexes();
  EXPECT_EQ(table->IndexName(), "");
  // The one name left stands for the primary order.
  EXPECT_EQ(table->GetIndexNames().size(), 1u);
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}, {"B2", 2}, {"C3", 9}}));
  table->Close();
}

// ---- Delimited text and streams ----

std::string ReadText(const std::string& path) {
  // Binary mode keeps the carriage returns visible to the comparisons. A file that cannot be
  // opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(TableMaintenance, ExportImportAndStreamRoundTrips) {
  FillEstoque();
  auto table = MakeTable();
  table->Open();
  table->SetIndexName("PorCodigo");
  const std::string file = dir.File("estoque.txt");
  int exportEvents = 0;
  table->OnExportProgress = [&](TQORVANDataSet&, uint16_t) { ++exportEvents; };
  // The rows follow the active index, text is quoted and numbers are not, and the result is the
  // number of records written, without the header line.
  EXPECT_EQ(table->ExportTable(file, ',', true, {"Codigo", "Qtde", "Nome"}), 3);
  EXPECT_EQ(ReadText(file),
            "Codigo,Qtde,Nome\r\n\"A1\",5,\"Alfa\"\r\n\"B2\",2,\"Beta\"\r\n\"C3\",9,\"Gama\"\r\n");
  EXPECT_GT(exportEvents, 0);
  try {
    table->ExportTable(file, ',', true, {"Codigo", "Nenhum"});
    ADD_FAILURE() << "an unknown field exported";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 9985);
  }
  // The header is 16 characters and the carriage return makes 17. A header from the failed call
  // would already differ after the first comma.
  EXPECT_EQ(ReadText(file).substr(0, 17), "Codigo,Qtde,Nome\r") << "a failed export leaves the file";

  // The copy of the structure takes the file back; an unknown column is skipped.
  table->CopyTable("", "destino", false);
  auto target = MakeTable("destino");
  target->SetExclusive(true);
  target->Open();
  EXPECT_EQ(target->ImportTable(file, ',', true), 3);
  EXPECT_EQ(Rows(*target, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}, {"B2", 2}, {"C3", 9}}))
      << "the open table shows what it imported";
  {
    std::ofstream out(dir.File("mais.txt"), std::ios::binary);
    out << "'D4','lixo',7\r\n'E5','lixo',8\r\n";
  }
  // Without a header line the list names the columns by position: D4 goes to Codigo, lixo is
  // dropped with Naoexiste, and 7 goes to Qtde. Single quotes around text are accepted as well as
  // the double ones that ExportTable writes.
  EXPECT_EQ(target->ImportTable(dir.File("mais.txt"), ',', false, {"Codigo", "Naoexiste", "Qtde"}), 2);
  EXPECT_EQ(Rows(*target, "PorCodigo").at("E5"), 8);
  EXPECT_THROW(target->ImportTable(dir.File("nenhum.txt")), EQORVANEngineError);

  // A stream of the visible records replaces what the stream held; loading adds them back.
  table->SetFilter("Qtde >= 5");
  table->SetFiltered(true);
  platform::TMemoryStream stream;
  // The filler is longer than the saved table, so a size below 5000 afterwards proves that the old
  // contents were cut off and not merely overwritten at the front.
  const std::string junk(5000, 'x');
  stream.Write(junk.data(), static_cast<int64_t>(junk.size()));
  int saveEvents = 0;
  table->OnSaveToStreamProgress = [&](TQORVANDataSet&, uint16_t) { ++saveEvents; };
  table->SaveToStream(stream);
  EXPECT_LT(stream.Size(), 5000);
  EXPECT_GT(saveEvents, 0);
  target->EmptyTable();
  // Placing the position at the end shows that LoadFromStream goes back to the start by itself.
  stream.SetPosition(stream.Size());
  target->LoadFromStream(stream);
  EXPECT_EQ(Rows(*target, "PorCodigo"), (std::map<std::string, int>{{"A1", 5}, {"C3", 9}}));

  // A closed table runs them on a cursor of its own.
  target->Close();
  target->EmptyTable();
  // Loads the same stream a second time, so one load must not use up its contents.
  target->LoadFromStream(stream);
  EXPECT_EQ(target->ExportTable(file, ';', false, {"Codigo"}), 2);
  EXPECT_EQ(ReadText(file), "\"A1\"\r\n\"C3\"\r\n");
  platform::TMemoryStream bad;
  // These 12 bytes are the text without its terminator; they do not form a saved table, and
  // loading them must raise the engine's error.
  bad.Write("not a stream", 12);
  EXPECT_THROW(target->LoadFromStream(bad), EQORVANEngineError);
}

} // namespace table_maintenance_test
} // namespace qorvan::test
