// Optimising, emptying, deleting, renaming and copying tables through cursors on real files, and the
// swap of a rewrite under failing writes, flushes and renames.

#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/tables/cursor_blobs.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qorvan {
namespace table_maintenance_test {

using test::kCodigo;
using test::kObs;
using test::kQtde;

// Runs maintenance calls through closed cursors and then reads the table back through new ones.
// Contents and record order are checked apart: ContentsOf gives a map that ignores order,
// PhysicalQuantities gives the order in the file.
class TableMaintenance : public test::RecordCursorTest {
protected:
  void SetUp() override {
    RecordCursorTest::SetUp();
    privateDir = std::make_unique<test::TempDir>();
    session.SetPrivateDirectory(privateDir->Path().string());
  }
  // The injector is reached through static calls and outlives the test object, so a fault left
  // armed by a test that stopped early would strike the next one.
  void TearDown() override { OSFaultInjector::Clear(); }

  // Ten records (code Cnn, quantity 10 - n) with a memo of 300 bytes each; every other one deleted
  // again, so the files hold gaps and free BLOB blocks.
  void Fill(int count = 10) {
    // Only appends; gaps come from a later DeleteCodes. The quantities fall as the codes rise: 60
    // records get C10 to C69 with quantities 60 down to 1, so the order by quantity is the exact
    // reverse of the order of insertion.
    auto cursor = Open(true);
    for (int n = 0; n < count; ++n) {
      std::vector<uint8_t> record(cursor->RecordSize());
      cursor->InitRecord(record.data());
      PutText(*cursor, record.data(), kCodigo, "C" + std::to_string(10 + n));
      PutInt(*cursor, record.data(), kQtde, count - n);
      const std::string memo(300, static_cast<char>('a' + n));
      int32_t size = 0;
      // The memo is opened and written against the record buffer before the append. FreeAllBlobs
      // must come before the end of the iteration, because the buffer the open memo belongs to is
      // gone after it.
      cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
      cursor->PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>(memo.data()),
                      static_cast<int32_t>(memo.size()), false);
      cursor->AppendRecord(record.data());
      cursor->FreeAllBlobs(true);
    }
    cursor->CloseCursor(false);
  }

  void DeleteCodes(const std::vector<std::string>& codes) {
    auto cursor = Open(true);
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    // Zero means a record was read; any other code, such as QORVAN_EOF, ends the walk. Codes that
    // match no record are ignored without an error, so a misspelt code shows up only in a test's
    // later expectations.
    while (cursor->GetNextRecord(record.data()) == 0)
      if (std::find(codes.begin(), codes.end(), Text(*cursor, record.data(), kCodigo)) != codes.end())
        cursor->DeleteRecord(record.data());
    cursor->CloseCursor(false);
  }

  // Gives a cursor that is set up but not opened, since optimising, deleting and renaming are
  // refused on an open one. Exclusive is the default because OptimizeTable refuses a shared
  // cursor.
  std::unique_ptr<TDataCursor> Closed(const std::string& table = "estoque", bool exclusive = true) {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->SetExclusive(exclusive);
    return cursor;
  }

  // code -> (record ID, memo) of every visible record.
  std::map<std::string, std::pair<int32_t, std::string>> Contents(TDataCursor& cursor) {
    // Keyed by code, so two records of one code would count as one and the order of reading is
    // lost. The record ID is part of the value, which makes comparing two maps also a test that a
    // rewrite kept the IDs.
    std::map<std::string, std::pair<int32_t, std::string>> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string memo;
      int32_t size = 0;
      cursor.OpenBlob(kObs, record.data(), kBlobReadMode, size);
      // OpenBlob reports the memo's length, and the buffer must have that size before GetBlob
      // writes into it.
      memo.resize(static_cast<size_t>(size));
      int32_t actual = 0;
      cursor.GetBlob(kObs, record.data(), 0, reinterpret_cast<uint8_t*>(memo.data()), size, actual, false);
      cursor.FreeBlob(kObs, record.data(), false, false);
      rows[Text(cursor, record.data(), kCodigo)] = {GetRecordID(record.data()), memo};
    }
    return rows;
  }

  std::map<std::string, std::pair<int32_t, std::string>> ContentsOf(const std::string& table) {
    // Opens shared and anew for each call, so the result comes from the table as it now stands.
    // The cursor is destroyed on return and does not stand in the way of a later exclusive
    // operation.
    auto cursor = Closed(table, false);
    cursor->OpenCursor();
    return Contents(*cursor);
  }

  // The quantities in physical order.
  std::vector<int32_t> PhysicalQuantities() {
    auto cursor = Open();
    // Bypasses the indexes, which would hide the order a rewrite gave the file.
    cursor->SetIndexPos(kPhysicalOrderPos);
    std::vector<int32_t> quantities;
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0)
      quantities.push_back(Int(*cursor, record.data(), kQtde));
    return quantities;
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  std::unique_ptr<test::TempDir> privateDir;
};

TEST_F(TableMaintenance, OptimizeRewritesInIndexOrderKeepsIDsAndMemosAndReclaimsSpace) {
  Fill();
  // Removes quantities 9, 7 and 5, which leaves seven records and the gaps that the rewrite has to
  // close.
  DeleteCodes({"C11", "C13", "C15"});
  const auto before = ContentsOf("estoque");
  const auto blobFileBefore = std::filesystem::file_size(dir.File("estoque.blb"));
  auto cursor = Closed();
  std::vector<uint16_t> percents;
  session.SetProgress(4); // steps of 25 percent
  cursor->SetProgressCallback(nullptr, [&](TClientData*, uint16_t percent) { percents.push_back(percent); });
  EXPECT_EQ(cursor->OptimizeTable("PorQtde", false, true), 7);
  // A call comes when a record count passes a further quarter: 1, 3 and 5 of 7 are 14, 42 and 71
  // percent and stay below 25, 50 and 75, while 2, 4 and 6 reach 28, 57 and 85.
  EXPECT_EQ(percents, (std::vector<uint16_t>{28, 57, 85, 100})) << "2, 4 and 6 of 7, then the end";
  EXPECT_EQ(ContentsOf("estoque"), before);
  EXPECT_EQ(PhysicalQuantities(), (std::vector<int32_t>{1, 2, 3, 4, 6, 8, 10}));
  for (const char* backup : {"estoque.dbk", "estoque.ibk", "estoque.bbk"})
    EXPECT_TRUE(Exists(backup)) << backup;
  auto check = Open();
  VerifyIndexes(*check);
  // Seven memos of 300 bytes, compressed into one 64-byte block each: the whole file behind its header.
  EXPECT_EQ(check->GetBlobSpaceUsed(), 7 * 64);
  // The header of 512 bytes and 448 bytes of blocks make 960, so no free block may be left in the
  // file.
  EXPECT_EQ(std::filesystem::file_size(dir.File("estoque.blb")), 512u + 7 * 64);
  EXPECT_LT(std::filesystem::file_size(dir.File("estoque.blb")), blobFileBefore);
  EXPECT_EQ(check->LastRecordID(), 10) << "the last record ID survives";
  EXPECT_EQ(check->LastAutoIncID(), 10);
}

// Records whose index order runs against their file order are gathered in file order and put in index
// order in memory, or, past the rewrite's memory, through ranges spilled to a temporary file; with
// almost no memory even for their places they are read where the index leads.
TEST_F(TableMaintenance, OptimizeInIndexOrderWithinAndPastItsMemory) {
  const struct {
    size_t memory;
    bool spills;
  } cases[] = {{kIndexBuildMemoryBytes, false}, {1024, true}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memory);
    // The table from SetUp, or from the case before, is dropped so that each memory size meets the
    // same file layout.
    Closed()->DeleteTable();
    CreateTable("estoque");
    Fill(60);
    DeleteCodes({"C11", "C20", "C41", "C69"});
    const auto before = ContentsOf("estoque");
    auto cursor = Closed();
    cursor->SetIndexBuildMemory(c.memory);
    int tempFilesSeen = 0;
    session.SetProgress(10);
    // Samples the number of temporary files while the rewrite runs, since they may be gone once
    // OptimizeTable returns. The highest count is kept because a single sample could fall before
    // or after the spill.
    cursor->SetProgressCallback(nullptr, [&](TClientData*, uint16_t) {
      tempFilesSeen = std::max(tempFilesSeen, OpenPrivateTempFiles());
    });
    EXPECT_EQ(cursor->OptimizeTable("PorQtde", true, false), 56);
    EXPECT_EQ(tempFilesSeen > 0, c.spills);
    EXPECT_EQ(ContentsOf("estoque"), before);
    // With 60 records, code Cnn has quantity 70 - nn, so the deleted C11, C20, C41 and C69 had 59,
    // 50, 29 and 1. The other 56 must lie in rising order.
    std::vector<int32_t> expected;
    for (int32_t quantity = 1; quantity <= 60; ++quantity)
      if (quantity != 59 && quantity != 50 && quantity != 29 && quantity != 1)
        expected.push_back(quantity);
    EXPECT_EQ(PhysicalQuantities(), expected);
    auto check = Open();
    VerifyIndexes(*check);
    // The verification below asks for exclusive use, which this shared cursor would prevent.
    check->CloseCursor(false);
    EXPECT_TRUE(Closed()->RepairTable({.VerifyOnly = true})) << "records, hashes, keys and BLOB chains";
  }
}

TEST_F(TableMaintenance, OptimizeWithSuppressedBackupsLeavesNoneAndReplacesOlderOnes) {
  Fill(4);
  Closed()->OptimizeTable("", false, false);
  // This backup holds the table as Fill left it. The next run's backup holds the table as the
  // first run left it, and the test relies on the two differing in their bytes.
  const std::vector<uint8_t> oldBackup = test::FileBytes(dir.File("estoque.dbk"));
  Closed()->OptimizeTable("PorQtde", false, false);
  EXPECT_NE(test::FileBytes(dir.File("estoque.dbk")), oldBackup) << "the previous backup is replaced";
  // Suppressing backups also removes those that the earlier runs left behind.
  Closed()->OptimizeTable("", true, false);
  for (const char* backup : {"estoque.dbk", "estoque.ibk", "estoque.bbk"})
    EXPECT_FALSE(Exists(backup)) << backup;
  EXPECT_EQ(ContentsOf("estoque").size(), 4u);
}

TEST_F(TableMaintenance, PreconditionsOfTheRewritesAndFileOperations) {
  Fill(2);
  auto open = Open(true);
  EXPECT_EQ(test::ErrorOf([&] { open->OptimizeTable("", false, false); }), QORVAN_TABLEOPEN);
  EXPECT_EQ(test::ErrorOf([&] { open->DeleteTable(); }), QORVAN_TABLEOPEN);
  EXPECT_EQ(test::ErrorOf([&] { open->RenameTable("outra"); }), QORVAN_TABLEOPEN);
  EXPECT_EQ(test::ErrorOf([&] { Closed()->DeleteTable(); }), QORVAN_OSEACCES) << "in use by another cursor";
  // The cases that follow must fail for their own reason and not because this cursor still holds
  // the table.
  open->CloseCursor(false);
  EXPECT_EQ(test::ErrorOf([&] { Closed("estoque", false)->OptimizeTable("", false, false); }),
            QORVAN_NEEDEXCLACCESS);
  EXPECT_EQ(test::ErrorOf([&] { Closed()->OptimizeTable("Nenhum", false, false); }), QORVAN_INVALIDINDEXNAME);
  auto readOnly = Closed();
  readOnly->SetReadOnly(true);
  EXPECT_EQ(test::ErrorOf([&] { readOnly->OptimizeTable("", false, false); }), QORVAN_OSEACCES);
  EXPECT_EQ(ContentsOf("estoque").size(), 2u) << "nothing changed";
}

TEST_F(TableMaintenance, RenameTakesOnlyAFreePlainNameAndDeleteRemovesEveryFile) {
  Fill(3);
  // Separators and a drive colon would take the files out of the table's directory, so such names
  // are refused before anything is renamed; the rename further down still finds the table under
  // its old name.
  for (const char* bad : {"../fora", "a/b", "a\\b", "c:x", ""})
    EXPECT_EQ(test::ErrorOf([&] { Closed()->RenameTable(bad); }), QORVAN_OSEACCES) << bad;
  Closed("estoque", true);
  {
    auto other = Closed("outra");
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{test::TableField(1, "X", dtInteger)};
    TIndexDefinitions indexes{};
    other->CreateTable(options, fields, 0, indexes, false);
  }
  // The existing table was created as "outra", so the refusal shows that case does not make a name
  // free. The message repeats the name as it was asked for.
  EXPECT_EQ(test::MessageOf([&] { Closed()->RenameTable("OUTRA"); }),
            "QORVAN Engine Error # 13060 The table 'OUTRA' already exists");
  const auto before = ContentsOf("estoque");
  Closed()->RenameTable("produtos");
  EXPECT_FALSE(Exists("estoque.dat"));
  EXPECT_TRUE(Exists("produtos.dat") && Exists("produtos.idx") && Exists("produtos.blb"));
  EXPECT_EQ(ContentsOf("produtos"), before);
  Closed("produtos")->DeleteTable();
  EXPECT_FALSE(Exists("produtos.dat") || Exists("produtos.idx") || Exists("produtos.blb"));
}

TEST_F(TableMaintenance, DeletingAnEncryptedTableNeedsItsPassword) {
  {
    auto cursor = Closed("segredo");
    TNewTableOptions options;
    options.Encrypted = true;
    options.Password = "senha forte";
    std::vector<TFieldDefinition> fields{test::TableField(1, "X", dtInteger)};
    TIndexDefinitions indexes{};
    cursor->CreateTable(options, fields, 0, indexes, false);
  }
  // A session of its own is needed because passwords are kept per session. This one has not been
  // given any, so the delete is refused and the files stay.
  TDataSession other;
  test::UseShortSessionWaits(other);
  TDataDirectory* otherDirectory = other.OpenDataDirectory("db", dir.Path().string() + "/");
  TDataCursor stranger(*otherDirectory);
  stranger.SetTableName("segredo");
  EXPECT_EQ(test::ErrorOf([&] { stranger.DeleteTable(); }), QORVAN_NOTSUFFTABLERIGHTS);
  EXPECT_TRUE(Exists("segredo.dat"));
  // The same cursor succeeds once its session knows the password, so the earlier refusal is not
  // remembered.
  other.AddPassword("senha forte");
  stranger.DeleteTable();
  EXPECT_FALSE(Exists("segredo.dat") || Exists("segredo.idx"));
}

TEST_F(TableMaintenance, InMemoryTableIsOptimisedWithoutBackupsRenamedAndDeleted) {
  TDataDirectory* memory = session.OpenDataDirectory("Memory", "");
  TDataCursor cursor(*memory);
  cursor.SetTableName("rascunho");
  cursor.SetExclusive(true);
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{test::TableField(1, "Codigo", dtInteger)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = 1;
  cursor.CreateTable(options, fields, 0, indexes, true);
  // Appended out of order on purpose: the optimised table must hold 10, 20, 30 physically, the
  // order of the primary key on field 1.
  for (int32_t code : {30, 10, 20}) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    PutInt(cursor, record.data(), 1, code);
    cursor.AppendRecord(record.data());
  }
  // The rewrite refuses an open cursor, and the creation above left this one open.
  cursor.CloseCursor(false);
  EXPECT_EQ(cursor.OptimizeTable("", false, false), 3);
  cursor.OpenCursor();
  cursor.SetIndexPos(kPhysicalOrderPos);
  std::vector<int32_t> codes;
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0)
    codes.push_back(Int(cursor, record.data(), 1));
  EXPECT_EQ(codes, (std::vector<int32_t>{10, 20, 30}));
  // Read while the table is open, to compare later with what a cursor that was never opened finds
  // in the renamed table's header.
  const uint32_t locale = cursor.LocaleID();
  cursor.CloseCursor(false);
  std::vector<std::string> names;
  memory->ListTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"rascunho"}) << "no backup and no temporary table left";

  // Closed, the table's header is read from the in-memory database, not from a file on disk.
  cursor.RenameTable("limpo");
  // The vector is not cleared between calls, so the list must replace its contents and not add to
  // them.
  memory->ListTableNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"limpo"});
  TDataCursor renamed(*memory);
  renamed.SetTableName("limpo");
  EXPECT_EQ(renamed.LocaleID(), locale);
  renamed.DeleteTable();
  memory->ListTableNames(names);
  EXPECT_TRUE(names.empty());
}

// Emptied while it stands on a record of an index inside a range, the cursor is at the empty start: no
// record either way, a blank current record, and the next appends are what it walks.
TEST_F(TableMaintenance, EmptyingLeavesTheCursorAtTheEmptyStart) {
  Fill(6);
  auto cursor = Open(true);
  cursor->SetIndexName("PorCodigo");
  std::vector<uint8_t> low(cursor->RecordSize()), high(cursor->RecordSize()), found(cursor->RecordSize());
  cursor->InitRecord(low.data());
  PutText(*cursor, low.data(), kCodigo, "C10");
  cursor->InitRecord(high.data());
  PutText(*cursor, high.data(), kCodigo, "C14");
  cursor->SetRange(false, low.data(), 1, high.data(), 1);
  cursor->SetToBegin();
  // Two steps put the cursor on C11, inside the range from C10 to C14, so there is a real position
  // for emptying to reset.
  ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
  ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);

  cursor->EmptyTable();
  EXPECT_TRUE(cursor->IsBOF());
  EXPECT_TRUE(cursor->IsEOF());
  EXPECT_EQ(cursor->RecordCount(), 0);
  const uint8_t* current = cursor->CurrentRecord();
  EXPECT_TRUE(std::all_of(current, current + cursor->RecordSize(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(cursor->GetNextRecord(found.data()), QORVAN_EOF);
  EXPECT_EQ(cursor->GetPriorRecord(found.data()), QORVAN_BOF);

  // Emptying dropped the range too.
  Insert(*cursor, "Z2", 1);
  Insert(*cursor, "A1", 2);
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "A1");
  ASSERT_EQ(cursor->GetNextRecord(found.data()), 0);
  EXPECT_EQ(Text(*cursor, found.data(), kCodigo), "Z2");
  EXPECT_EQ(cursor->GetNextRecord(found.data()), QORVAN_EOF);
  VerifyIndexes(*cursor);
}

TEST_F(TableMaintenance, EmptyKeepsDefinitionsAndTextParameters) {
  Fill(5);
  auto cursor = Open(true);
  const std::vector<std::string> stopWords{"de", "da"};
  cursor->SetTextIndexParams(&stopWords, cursor->TextSpaceChars(), cursor->TextIncludeChars());
  // Closing and opening again makes the test empty a table whose stop words were stored, and the
  // second reopening below reads them back after the emptying.
  cursor->CloseCursor(false);
  cursor = Open(true);
  const uint8_t indexes = cursor->IndexCount();
  cursor->EmptyTable();
  EXPECT_EQ(cursor->RecordCount(), 0);
  EXPECT_TRUE(Codes(*cursor).empty());
  Insert(*cursor, "N1", 1);
  cursor->CloseCursor(false);
  cursor = Open();
  EXPECT_EQ(Codes(*cursor), std::vector<std::string>{"N1"});
  EXPECT_EQ(cursor->IndexCount(), indexes);
  EXPECT_EQ(cursor->TextStopWords(), stopWords);
  VerifyIndexes(*cursor);
  // Opened shared, as the cursor above is, so the two can coexist and the refusal comes from the
  // missing exclusive use.
  auto shared = Open();
  EXPECT_EQ(test::ErrorOf([&] { shared->EmptyTable(); }), QORVAN_NEEDEXCLACCESS);
}

TEST_F(TableMaintenance, CopyWithAndWithoutIndexesAndDataElsewhereAndOntoItself) {
  Fill(4);
  DeleteCodes({"C12"});
  const auto before = ContentsOf("estoque");
  test::TempDir other;
  auto source = Open();
  source->CopyTable(other.Path().string(), "copia");
  source->CopyTable("", "vazia", {.CopyIndexes = false, .CopyData = false});
  // Only the table itself is protected as a target, whatever the case of the name; another
  // existing table is replaced, as the last step of this test shows.
  EXPECT_EQ(test::ErrorOf([&] { source->CopyTable("", "ESTOQUE"); }), QORVAN_TABLEEXISTS);
  source->CloseCursor(false);

  TDataDirectory* otherDirectory = session.OpenDataDirectory("outro", other.Path().string() + "/");
  TDataCursor copy(*otherDirectory);
  copy.SetTableName("copia");
  copy.OpenCursor();
  EXPECT_EQ(Contents(copy), before) << "records, IDs and memos";
  EXPECT_EQ(copy.IndexCount(), 4);
  // Three records were copied, but the highest ID given out goes along, so the gap left by C12
  // does not lower it.
  EXPECT_EQ(copy.LastRecordID(), 4);
  VerifyIndexes(copy);
  copy.CloseCursor(false);

  auto empty = Closed("vazia", false);
  empty->OpenCursor();
  EXPECT_EQ(empty->RecordCount(), 0);
  // The automatic primary index on the record ID is not counted, so a copy without indexes reports
  // 0 and still has one to work with.
  EXPECT_EQ(empty->IndexCount(), 0);
  EXPECT_TRUE(empty->AutoPrimaryIndex());
  // Released so that the copy below can replace this table.
  empty->CloseCursor(false);

  // Onto an existing table: replaced.
  Open()->CopyTable("", "vazia");
  EXPECT_EQ(ContentsOf("vazia"), before);
}

// Every write, flush and rename of an optimise fails in turn: afterwards the table opens with every
// record, in the old or the new physical order, never half of each.
void RunSwapFaults(TableMaintenance& test, const std::function<void()>& optimise,
                   const std::function<std::map<std::string, std::pair<int32_t, std::string>>()>& contents,
                   const std::map<std::string, std::pair<int32_t, std::string>>& expected) {
  for (OSFaultOperation operation :
       {OSFaultOperation::kWrite, OSFaultOperation::kFlush, OSFaultOperation::kRename}) {
    // Has no upper bound of its own: it ends at the first number the operation does not reach. If
    // an optimise made 12 flushes, rounds 1 to 12 would fail one each and round 13 would run
    // undisturbed. The table is not rebuilt between rounds, so each one also starts from whatever
    // the last failure left.
    for (int nth = 1;; ++nth) {
      OSFault fault;
      fault.operation = operation;
      fault.nth = nth;
      OSFaultInjector::Arm(fault);
      try {
        // May throw or get through despite the failed call; both are accepted, as only the state
        // of the table afterwards counts.
        optimise();
      } catch (const EQORVANEngineError&) {
      }
      // Taken before Clear. The fault must then be disarmed before contents() runs, or it could
      // strike the reading that is meant to judge the result.
      const int fired = OSFaultInjector::Fired();
      OSFaultInjector::Clear();
      // A failed assertion leaves only this function, so the calling test goes on to its remaining
      // steps.
      ASSERT_EQ(contents(), expected) << "operation " << static_cast<int>(operation) << " call " << nth;
      if (fired == 0)
        break;
    }
  }
  (void)test;
}

TEST_F(TableMaintenance, SwapUnderFailingWritesFlushesAndRenamesNeverLosesTheTable) {
  Fill(4);
  const auto expected = ContentsOf("estoque");
  // Backups are kept in this run, so the renames that make them are among the calls that fail.
  RunSwapFaults(
      *this, [&] { Closed()->OptimizeTable("PorQtde", false, false); }, [&] { return ContentsOf("estoque"); },
      expected);
}

TEST_F(TableMaintenance, SwapFromAnotherFileSystemCopiesAndFlushesBesideTheTable) {
  if (!std::filesystem::is_directory("/dev/shm"))
    GTEST_SKIP() << "no second file system";
  // The process ID keeps test processes running at the same time out of each other's folder.
  const std::string shm = "/dev/shm/qorvan-maint-" + std::to_string(::getpid());
  std::filesystem::create_directories(shm);
  // Replaces the private directory from SetUp. A rename cannot move a file from one file system to
  // another, so a rewrite made here has to be copied to the table's side before the swap.
  session.SetPrivateDirectory(shm);
  Fill(4);
  const auto expected = ContentsOf("estoque");
  RunSwapFaults(
      *this, [&] { Closed()->OptimizeTable("PorQtde", true, false); }, [&] { return ContentsOf("estoque"); },
      expected);
  // One more run with no fault armed shows that the table can still be optimised after all the
  // failures, with quantities 4 to 1 turned into rising order.
  Closed()->OptimizeTable("PorQtde", true, false);
  EXPECT_EQ(PhysicalQuantities(), (std::vector<int32_t>{1, 2, 3, 4}));
  std::filesystem::remove_all(shm);
}

} // namespace table_maintenance_test
} // namespace qorvan
