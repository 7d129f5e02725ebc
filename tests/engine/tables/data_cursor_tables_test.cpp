// Tables created and indexes added, dropped and reported through a cursor on a real directory.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {
namespace data_cursor_tables_test {

using test::TableField;

// Field numbers count from 1 in the order Create lists the fields. They serve both as PutField and
// GetField positions and as KeyFields entries, so a change in the order of the fields must be made
// here too.
constexpr int kCodigo = 1, kNome = 2, kQtde = 3;

// Gives each test its own folder and session, with helpers that build, fill and read the
// "produtos" table through a cursor. The session opens the data directory and hands out a plain
// pointer to it, so the tests use that pointer without freeing it. Cursors are held by the test
// body and are therefore gone before the session is destroyed.
class CursorTables : public ::testing::Test {
protected:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  // Returns a closed cursor with just its name and mode set. The caller decides whether
  // CreateTable or OpenCursor comes next, and several refusal cases need it in exactly this closed
  // state.
  std::unique_ptr<TDataCursor> Cursor(bool exclusive, const std::string& table = "produtos") {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->SetExclusive(exclusive);
    return cursor;
  }

  // Creates "produtos": Codigo (integer, the primary key), Nome (text of 20), Qtde (integer).
  // Without `primaryKey` the table gets the automatic primary index.
  void Create(TDataCursor& cursor, bool leaveOpen, TNewTableOptions options = {}, bool primaryKey = true) {
    // The options arrive by value, so this page size never reaches the caller's copy.
    options.IndexPageSize = 1024; // small pages: a few dozen records make trees of several levels
    std::vector<TFieldDefinition> fields{TableField(1, "Codigo", dtInteger),
                                         TableField(2, "Nome", dtString, 20),
                                         TableField(3, "Qtde", dtInteger)};
    // Slot 0 is the primary index and the other slots stay empty, so a new table reports an
    // IndexCount of 0 even when it has a primary key.
    TIndexDefinitions indexes{};
    // A first key field of 0 describes a key without fields, which is what makes the table fall
    // back to the automatic primary index.
    indexes[0].KeyFields[0] = primaryKey ? 1 : 0;
    cursor.CreateTable(options, fields, 0, indexes, leaveOpen);
  }

  // Builds one record in a buffer and appends it. The cursor must be open, since the buffer takes
  // its size from RecordSize. Integers go in as the four bytes PutInt32 writes, text as a
  // zero-terminated string; one small array serves both integers, so the code has to be put into
  // the record before the quantity overwrites it.
  static void Insert(TDataCursor& cursor, int32_t code, const std::string& name, int32_t qty = 0) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    uint8_t bytes[4];
    PutInt32(bytes, code);
    cursor.PutField(kCodigo, record.data(), bytes);
    cursor.PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    PutInt32(bytes, qty);
    cursor.PutField(kQtde, record.data(), bytes);
    cursor.AppendRecord(record.data());
  }

  // The names of the visible records in the cursor's order.
  static std::vector<std::string> Names(TDataCursor& cursor) {
    std::vector<std::string> names;
    // A name takes at most 20 characters and a terminator, 21 bytes, so 32 leaves room to spare.
    std::vector<uint8_t> record(cursor.RecordSize()), value(32);
    // The walk starts over from the first record and ends past the last one, so a test that cares
    // about the cursor's position must set it again afterwards.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      bool blank = false;
      // Without the clearing, a short name could be followed by the tail of a longer one read
      // before it.
      std::fill(value.begin(), value.end(), 0);
      cursor.GetField(kNome, record.data(), value.data(), blank);
      names.emplace_back(reinterpret_cast<const char*>(value.data()));
    }
    return names;
  }

  // Hands out a fresh definition on each call. AddSecondaryIndex writes results such as KeySize
  // back into the definition it is given, so the tests reset theirs before building the same index
  // again.
  static TIndexDefinition ByName(bool unique = false) {
    TIndexDefinition definition;
    definition.IndexName = "PorNome";
    definition.KeyFields[0] = kNome;
    definition.KeyUnique = unique;
    return definition;
  }

  // Members are destroyed in reverse order: the session goes first, while the folder that holds
  // its files still exists.
  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

// Follows one index through its whole life: built over existing records, walked, measured,
// dropped, built again from the freed pages and finally read by a second cursor.
TEST_F(CursorTables, CreatedTableIsFilledIndexedNavigatedInKeyOrderAndTheIndexDropped) {
  auto cursor = Cursor(true);
  TNewTableOptions options;
  options.Description = "Estoque central";
  Create(*cursor, true, options);
  ASSERT_TRUE(cursor->IsOpen());
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "produtos.dat"));
  EXPECT_FALSE(cursor->AutoPrimaryIndex());
  EXPECT_EQ(cursor->IndexCount(), 0);
  EXPECT_EQ(cursor->Description(), "Estoque central");

  // Enough names, out of order, for the new tree to need several pages.
  std::vector<std::string> expected;
  for (int i = 0; i < 120; ++i) {
    // 37 and 120 share no factor, so the 120 names are all different: i = 0, 1, 2, 3, 4 give 1000,
    // 1037, 1074, 1111, 1028. Adding 1000 keeps the numbers at four digits, so text order and
    // numeric order agree.
    const std::string name = "Item " + std::to_string((i * 37) % 120 + 1000);
    Insert(*cursor, i + 1, name, i);
    expected.push_back(name);
  }
  // A plain byte sort can stand for the index order here because the names differ in their digits
  // alone.
  std::sort(expected.begin(), expected.end());
  const int32_t pagesBefore = cursor->PhysicalPagesUsed();

  TIndexDefinition definition = ByName();
  std::vector<int> progress;
  session.SetProgress(4); // reports in steps of 25 percent
  // The lambda captures what it needs, so no client data is passed.
  cursor->SetProgressCallback(nullptr, [&](TClientData*, uint16_t percent) { progress.push_back(percent); });
  cursor->AddSecondaryIndex(definition);
  // Nome has 20 characters and a terminator, 21 bytes; the null byte and the four bytes of the
  // record number bring the key to 26.
  EXPECT_EQ(definition.KeySize, 21 + 1 + 4) << "key part, its null byte and the record number";
  EXPECT_EQ(cursor->IndexCount(), 1);
  EXPECT_EQ(cursor->IndexPos(), 0) << "the cursor stays on its previous index";
  EXPECT_TRUE(cursor->IsBOF());
  EXPECT_FALSE(cursor->RangeInEffect());
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
  // 120 keys of 26 bytes come to 3120 bytes before any packing, against pages of 1024, so the
  // build is expected to add more than one page.
  EXPECT_GT(cursor->PhysicalPagesUsed(), pagesBefore + 1);

  cursor->SetIndexName("PorNome");
  EXPECT_FALSE(cursor->FiltersInEffect()) << "the count comes from the tree";
  EXPECT_EQ(cursor->RecordCount(), 120);
  EXPECT_EQ(Names(*cursor), expected);
  // Position 1 is the first secondary index, the one just built; 0 is the primary one.
  const TIndexSpaceStats used = cursor->GetIndexSpaceStats(1);
  EXPECT_EQ(used.KeyCount, 120);
  EXPECT_GT(used.ExternalCount, 1);
  EXPECT_GT(used.InternalCount, 0);
  EXPECT_NE(cursor->DumpIndex(1).find("Key Count: "), std::string::npos);

  // Dropping the index (by any letter case) sends its pages to the free chain: no page is added when
  // the same index is built again, and the cursor is back on the primary index.
  const int32_t pagesWithIndex = cursor->PhysicalPagesUsed();
  // The blanks around the name are ignored as well as its letter case.
  cursor->DeleteIndex(" pornome ");
  EXPECT_EQ(cursor->IndexCount(), 0);
  EXPECT_EQ(cursor->IndexPos(), 0);
  EXPECT_NE(IndexFileOf(*cursor->DataTable()).GetNextFreePage(), 0);
  EXPECT_EQ(cursor->DumpIndex(0).empty(), false);
  definition = ByName();
  cursor->AddSecondaryIndex(definition);
  EXPECT_EQ(cursor->PhysicalPagesUsed(), pagesWithIndex);

  // What a later opening sees is on disk.
  cursor->CloseCursor(true);
  // The first cursor is closed before this one opens, because it held the table exclusively. The
  // names and the count then come from a new opening and not from anything the first cursor kept.
  auto reader = Cursor(false);
  reader->OpenCursor();
  reader->SetIndexName("PorNome");
  EXPECT_EQ(Names(*reader), expected);
  EXPECT_EQ(reader->RecordCount(), 120);
}

// Records written after an index is added or dropped on the open cursor keep every index right: the
// writer must not keep the key descriptions of the slots as they were before.
TEST_F(CursorTables, WritesAfterAnIndexChangeOnTheOpenCursorMaintainTheNewIndex) {
  // The index is added after three inserts and used by two more, so its tree holds both keys taken
  // from existing records and keys written one at a time.
  auto cursor = Cursor(true);
  Create(*cursor, true);
  Insert(*cursor, 1, "Feijao");
  Insert(*cursor, 2, "Arroz");
  Insert(*cursor, 3, "Feijao");
  TIndexDefinition definition = ByName();
  cursor->AddSecondaryIndex(definition);
  cursor->SetIndexName("PorNome");
  Insert(*cursor, 4, "Arroz");
  Insert(*cursor, 5, "Batata");
  std::vector<uint8_t> record(cursor->RecordSize()), found(cursor->RecordSize());
  cursor->InitRecord(record.data());
  cursor->PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>("Feijao"));
  // The search runs on the index by name and two records are called Feijao. Either of them may be
  // found and deleted, since the check below compares names and not codes.
  ASSERT_TRUE(cursor->ExactFind(record.data(), found.data()));
  cursor->DeleteRecord(found.data());
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Arroz", "Arroz", "Batata", "Feijao"}));
  // A walk could look right while the tree's search path is wrong, so each remaining name is also
  // looked up by key.
  for (const char* name : {"Arroz", "Batata", "Feijao"}) {
    cursor->PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>(name));
    EXPECT_TRUE(cursor->ExactFind(record.data(), found.data())) << name;
  }
  // Dropped again, the slot takes no more keys: a new index in it starts from the records alone.
  cursor->DeleteIndex("PorNome");
  // Written while there is no index by name, so this record can reach the new tree only through
  // the rebuild. Five records less one deleted plus this one give the KeyCount of 5 below.
  Insert(*cursor, 6, "Cebola");
  definition = ByName();
  cursor->AddSecondaryIndex(definition);
  cursor->SetIndexName("PorNome");
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Arroz", "Arroz", "Batata", "Cebola", "Feijao"}));
  EXPECT_EQ(cursor->GetIndexSpaceStats(1).KeyCount, 5);
}

// Builds a unique index over records 1 and 3, which share a name, twice: first with a callback
// that stops the build, then without one.
TEST_F(CursorTables, UniqueIndexOverDuplicatesDropsTheLaterRecordOrIsUndoneWhenTheCallbackStops) {
  auto cursor = Cursor(true);
  Create(*cursor, true);
  Insert(*cursor, 1, "Arroz");
  Insert(*cursor, 2, "Feijao");
  Insert(*cursor, 3, "Arroz");

  int asked = 0;
  std::string context;
  cursor->SetDataLostCallback(nullptr,
                              [&](TClientData*, uint8_t cause, const std::string& info, bool& go, bool&) {
                                ++asked;
                                EXPECT_EQ(cause, dlKeyViolation);
                                context = info;
                                // Clearing this flag stops the build at the first clash, so the
                                // callback is asked exactly once.
                                go = false;
                              });
  TIndexDefinition definition = ByName(true);
  cursor->AddSecondaryIndex(definition);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(context, "PorNome");
  EXPECT_EQ(cursor->IndexCount(), 0) << "a stopped build leaves the table as it was";
  // Still three records: the clash was reported, but nothing had been taken out of the table when
  // the build stopped.
  EXPECT_EQ(cursor->TotalRecordCount(), 3);
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Arroz", "Feijao", "Arroz"}));

  // With no callback to stop it, the build goes on and removes the clashing record from the table
  // itself, not just from the index, which takes the total from 3 to 2.
  cursor->SetDataLostCallback(nullptr, nullptr);
  definition = ByName(true);
  cursor->AddSecondaryIndex(definition);
  EXPECT_EQ(cursor->IndexCount(), 1);
  EXPECT_EQ(cursor->TotalRecordCount(), 2);
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Arroz", "Feijao"})) << "the first Arroz stays";
  // The rows above were read through the primary index; this count comes from the new tree, and
  // both have to agree on two records.
  cursor->SetIndexName("PorNome");
  EXPECT_EQ(cursor->RecordCount(), 2);
}

TEST_F(CursorTables, AddingAnIndexCommitsTheOpenTransactionFirst) {
  auto cursor = Cursor(true);
  Create(*cursor, true);
  Insert(*cursor, 1, "Antes");
  // The second record is written inside the transaction and would vanish with a rollback. Seeing
  // it in the reader at the end proves that adding the index committed it.
  directory->StartTransaction();
  Insert(*cursor, 2, "Durante");
  TIndexDefinition definition = ByName();
  cursor->AddSecondaryIndex(definition);
  EXPECT_FALSE(directory->InTransaction());
  directory->RollbackTransaction(); // nothing is left to undo
  cursor->CloseCursor(true);

  auto reader = Cursor(false);
  reader->OpenCursor();
  reader->SetIndexName("PorNome");
  EXPECT_EQ(Names(*reader), (std::vector<std::string>{"Antes", "Durante"}));
}

TEST_F(CursorTables, PrimaryIndexReplacesTheAutomaticOneAndDroppingItBringsItBack) {
  auto cursor = Cursor(true);
  Create(*cursor, true, {}, false);
  ASSERT_TRUE(cursor->AutoPrimaryIndex());
  // Codes go in as 3, 2, 1, so key order and insertion order are opposites and the names alone
  // tell which primary index is in use.
  for (int i = 3; i >= 1; --i)
    Insert(*cursor, i, "P" + std::to_string(i));

  TIndexDefinition primary;
  primary.KeyFields[0] = kCodigo;
  cursor->AddPrimaryIndex(primary);
  EXPECT_FALSE(cursor->AutoPrimaryIndex());
  // Four bytes for the integer and one null byte make 5.
  EXPECT_EQ(primary.KeySize, 4 + 1) << "a unique key carries no record number";
  TIndexHeader header;
  // The header's IndexCount leaves the primary index out: it stays 0 although root page 0 is now
  // in use.
  cursor->GetIndexHeader(header);
  EXPECT_EQ(header.IndexCount, 0);
  EXPECT_NE(header.RootPages[0], 0);
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"P1", "P2", "P3"}));

  primary = {};
  // These records were inserted with the default quantity, so their Qtde values are all 0 and a
  // build that went ahead would meet duplicate keys. The same three names afterwards show that the
  // refusal came before any record was touched.
  primary.KeyFields[0] = kQtde;
  EXPECT_THROW(cursor->AddPrimaryIndex(primary), EQORVANEngineError) << "one primary index only";
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"P1", "P2", "P3"}));

  cursor->DeleteIndex("");
  EXPECT_TRUE(cursor->AutoPrimaryIndex());
  EXPECT_EQ(cursor->RecordCount(), 3);
  // Back to insertion order, the reverse of the order by Codigo.
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"P3", "P2", "P1"}));
}

TEST_F(CursorTables, DeletingEveryIndexLeavesTheAutomaticPrimaryIndexRebuilt) {
  auto cursor = Cursor(true);
  Create(*cursor, true);
  for (int i = 5; i >= 1; --i)
    Insert(*cursor, i, "N" + std::to_string(i));
  TIndexDefinition definition = ByName();
  cursor->AddSecondaryIndex(definition);
  definition = {};
  definition.IndexName = "PorQtde";
  definition.KeyFields[0] = kQtde;
  cursor->AddSecondaryIndex(definition);
  // The cursor stands on an index that is about to disappear, so the deletion also has to move it
  // back to position 0.
  cursor->SetIndexName("PorQtde");

  cursor->DeleteAllIndexes();
  EXPECT_EQ(cursor->IndexCount(), 0);
  EXPECT_TRUE(cursor->AutoPrimaryIndex());
  EXPECT_EQ(cursor->IndexPos(), 0);
  EXPECT_EQ(cursor->RecordCount(), 5);
  // The automatic index orders by record ID: insertion order.
  EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"N5", "N4", "N3", "N2", "N1"}));
}

TEST_F(CursorTables, TableInformationAnswersOnAClosedCursorFromTheDataFile) {
  // The session gets the same password the table is created with, before the table exists, and the
  // later OpenCursor works without a further step.
  session.AddPassword("segredo");
  auto cursor = Cursor(true);
  TNewTableOptions options;
  options.Encrypted = true;
  options.Password = "segredo";
  options.Description = "Reservado";
  // The table is closed again right after its creation, so the answers below have to be found
  // without an open table.
  Create(*cursor, false, options);
  ASSERT_FALSE(cursor->IsOpen());
  EXPECT_TRUE(cursor->Encrypted());
  EXPECT_EQ(cursor->Description(), "Reservado");
  EXPECT_EQ(cursor->Password(), "segredo");
  EXPECT_EQ(cursor->PhysicalPagesUsed(), 0);
  // Kept to compare with the open table: the closed and the open path must give the same
  // date-time.
  const double closedStamp = cursor->LastUpdated();
  EXPECT_GT(closedStamp, 40000.0) << "a date-time after 2009, not the stored value";

  cursor->OpenCursor();
  EXPECT_EQ(cursor->Password(), "segredo");
  EXPECT_DOUBLE_EQ(cursor->LastUpdated(), closedStamp);
  EXPECT_EQ(cursor->PhysicalBlocksUsed(), 0);
}

TEST_F(CursorTables, FieldMappingGivesComputedFieldsRoomBehindTheRecord) {
  auto cursor = Cursor(true);
  Create(*cursor, true);
  Insert(*cursor, 7, "Sete", 70);
  // Taken before any mapping, as the point where the computed field has to start.
  const uint16_t tableSize = cursor->RecordSize();

  // The blank before Nome is deliberate: the mapping must trim it, as the name check in the loop
  // shows.
  std::vector<TFieldDefinition> fields{TableField(1, "Codigo", dtInteger),
                                       TableField(2, " Nome", dtString, 20), TableField(3, "Qtde", dtInteger),
                                       TableField(4, "Dobro", dtInteger)};
  // Stored fields must carry their offsets in the table's record. The computed field gets none
  // here, since SetFieldMapping places it.
  fields[0].Offset = cursor->GetFieldDefinitionByPos(kCodigo).Offset;
  fields[1].Offset = cursor->GetFieldDefinitionByPos(kNome).Offset;
  fields[2].Offset = cursor->GetFieldDefinitionByPos(kQtde).Offset;
  fields[3].ExpressionField = true;
  for (int round = 0; round < 2; ++round) { // mapping again places the field at the same spot
    cursor->SetFieldMapping(fields);
    EXPECT_EQ(cursor->FieldCount(), 4);
    EXPECT_TRUE(cursor->HasExpressionFields());
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(2).FieldName, "Nome");
    EXPECT_EQ(cursor->GetFieldDefinitionByPos(4).Offset, tableSize);
    // The integer takes four bytes and its null byte one more. If a second mapping started from
    // the widened record, the field would land at tableSize + 5 in the second round.
    EXPECT_EQ(cursor->RecordSize(), tableSize + 4 + 1);
  }
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  uint8_t value[4];
  // The test supplies the value itself, twice the stored 70; only the room for it in the caller's
  // buffer is being checked.
  PutInt32(value, 140);
  cursor->PutField(4, record.data(), value, true);
  bool blank = true;
  cursor->GetField(4, record.data(), value, blank);
  EXPECT_FALSE(blank);
  EXPECT_EQ(GetInt32(value), 140);
  cursor->GetField(kQtde, record.data(), value, blank);
  EXPECT_EQ(GetInt32(value), 70) << "the stored fields keep their places";

  // Compared without regard to letter case, this collides with the second field.
  fields[3].FieldName = "nome";
  EXPECT_THROW(cursor->SetFieldMapping(fields), EQORVANEngineError) << "duplicate names are refused";

  cursor->CloseCursor(true);
  // The mapping belonged to the first cursor, so a new one sees the stored record size again.
  auto plain = Cursor(false);
  plain->OpenCursor();
  plain->SetDefaultFieldMapping();
  EXPECT_EQ(plain->GetFieldDefinitionByPos(kNome).FieldOrigin, "produtos.Nome");
  EXPECT_EQ(plain->GetFieldDefinitionByPos(kNome).OriginFieldNum, kNome);
  EXPECT_FALSE(plain->HasExpressionFields());
  EXPECT_EQ(plain->RecordSize(), tableSize);
}

// Each refused operation names the table in the system's own text and leaves no table behind.
TEST_F(CursorTables, PreconditionsAreRefusedWithTheirErrors) {
  {
    // The block ends this cursor before the cases run, since they open the same table exclusively
    // themselves.
    auto existing = Cursor(true, "existente");
    std::vector<TFieldDefinition> fields{TableField(1, "A", dtInteger)};
    TIndexDefinitions indexes{};
    TNewTableOptions options;
    existing->CreateTable(options, fields, 0, indexes, false);
  }
  // Hands an open cursor to the case, which owns it. The cursor dies with the action, even when
  // the action throws, and so frees the table for the next case.
  auto exclusiveOpen = [&](bool readOnly) {
    auto cursor = Cursor(true, "existente");
    cursor->SetReadOnly(readOnly);
    cursor->OpenCursor();
    return cursor;
  };
  auto addIndex = [](TDataCursor& cursor) {
    TIndexDefinition definition;
    definition.IndexName = "PorA";
    definition.KeyFields[0] = 1;
    cursor.AddSecondaryIndex(definition);
  };
  // One refused operation: a label for failure messages, the action, and the error code and text
  // it must raise.
  struct Case {
    const char* what;
    std::function<void()> action;
    uint16_t code;
    std::string text;
  };
  const std::vector<Case> cases{
      {"create, shared cursor", [&] { Create(*Cursor(false), false); }, QORVAN_NEEDEXCLACCESS,
       "The table 'produtos' must be opened exclusively"},
      {"create, read-only cursor",
       [&] {
         auto cursor = Cursor(true);
         cursor->SetReadOnly(true);
         Create(*cursor, false);
       },
       QORVAN_OSEACCES, "Access denied to table or backup file 'produtos'"},
      {"create, open cursor",
       [&] {
         // Here the cursor itself is open, which is refused before the name is looked at; the next
         // case uses a closed cursor on the same name and gets the error for an existing table.
         auto cursor = exclusiveOpen(false);
         Create(*cursor, false);
       },
       QORVAN_TABLEOPEN, "The table 'existente' is already in use"},
      {"create, existing table",
       [&] {
         auto cursor = Cursor(true, "existente");
         Create(*cursor, false);
       },
       QORVAN_TABLEEXISTS, "The table 'existente' already exists"},
      {"add index, shared cursor",
       [&] {
         auto cursor = Cursor(false, "existente");
         cursor->OpenCursor();
         addIndex(*cursor);
       },
       QORVAN_NEEDEXCLACCESS, "The table 'existente' must be opened exclusively"},
      {"add index, closed cursor", [&] { addIndex(*Cursor(true, "existente")); }, QORVAN_NEEDEXCLACCESS,
       "The table 'existente' must be opened exclusively"},
      {"add index, read-only cursor", [&] { addIndex(*exclusiveOpen(true)); }, QORVAN_OSEACCES,
       "Access denied to table or backup file 'existente'"},
      {"add index, empty key",
       [&] {
         // No key field is set, so the key has no size.
         TIndexDefinition definition;
         definition.IndexName = "Vazio";
         exclusiveOpen(false)->AddSecondaryIndex(definition);
       },
       QORVAN_INVALIDKEY, "Invalid key size specified in the index 'Vazio' for the table 'existente'"},
      {"delete index, shared cursor",
       [&] {
         auto cursor = Cursor(false, "existente");
         cursor->OpenCursor();
         cursor->DeleteIndex("");
       },
       QORVAN_NEEDEXCLACCESS, "The table 'existente' must be opened exclusively"},
      {"delete index, unknown name", [&] { exclusiveOpen(false)->DeleteIndex("Nada"); },
       QORVAN_INVALIDINDEXNAME, "Invalid secondary index name 'Nada' specified for the table 'existente'"},
      {"delete all, read-only cursor", [&] { exclusiveOpen(true)->DeleteAllIndexes(); }, QORVAN_OSEACCES,
       "Access denied to table or backup file 'existente'"},
      {"dump, unknown position", [&] { exclusiveOpen(false)->DumpIndex(4); }, QORVAN_INVALIDINDEXNAME,
       "Invalid secondary index name '4' specified for the table 'existente'"},
  };
  // The actions run one after another on the same existing table. Another kind of exception is not
  // caught here and fails the test.
  for (const Case& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code) << c.what;
      // A search and not a comparison, because the message may hold more than the expected
      // sentence.
      EXPECT_NE(e.Message().find(c.text), std::string::npos) << c.what << ": " << e.Message();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "produtos.dat"));
}

} // namespace data_cursor_tables_test
} // namespace qorvan
