// Members of the table and query components over a real folder, on a local and on a remote session:
// new records copied from the current one, display labels from the column descriptions, the record's
// identifier and hash, the key fields of the active index, the full table name, the cursor's read
// sizes and the flushing of an exclusive table's buffers.

#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"
#include "tests/support/error_capture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>

namespace qorvan::test {
namespace dataset_members_test {

using platform::TVariant;

using DatasetMembers = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(DatasetMembers);

TEST_P(DatasetMembers, CopyOnAppendStartsANewRecordAsTheCurrentOne) {
  CreateEstoque();
  auto table = MakeTable();
  table->SetIndexName("PorCodigo");
  table->SetCopyOnAppend(true);
  table->Open();
  // On an empty table a new record starts blank.
  table->Append();
  EXPECT_TRUE(table->FieldByName("Codigo").IsNull());
  table->Cancel();
  table->SetCopyOnAppend(false);
  table->Append();
  table->FieldByName("Codigo").SetAsString("A");
  table->FieldByName("Qtde").SetAsInteger(5);
  table->FieldByName("Nome").SetAsString("caneta azul");
  table->FieldByName("Obs").SetAsString("nota longa da caneta");
  table->Post();
  Insert(*table, "M", 9, "lápis");
  table->SetCopyOnAppend(true);

  // Append and Insert copy the record the user is on, BLOB included, but not the auto-increment.
  ASSERT_TRUE(table->FindKey({TVariant(std::string("A"))}));
  table->Append();
  EXPECT_TRUE(table->FieldByName("ID").IsNull());
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "A");
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "caneta azul");
  table->FieldByName("Codigo").SetAsString("B");
  table->Post();
  ASSERT_TRUE(table->FindKey({TVariant(std::string("M"))}));
  table->Insert();
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 9);
  table->FieldByName("Codigo").SetAsString("N");
  table->Post();
  // A cancelled copy leaves nothing behind.
  table->Append();
  table->Cancel();

  auto reader = MakeTable();
  reader->SetIndexName("PorCodigo");
  reader->Open();
  std::vector<std::string> rows;
  for (reader->First(); !reader->Eof(); reader->Next())
    rows.push_back(reader->FieldByName("ID").AsString() + " " + reader->FieldByName("Codigo").AsString() +
                   " " + reader->FieldByName("Qtde").AsString() + " " +
                   reader->FieldByName("Nome").AsString() + " " + reader->FieldByName("Obs").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"1 A 5 caneta azul nota longa da caneta",
                                            "3 B 5 caneta azul nota longa da caneta", "2 M 9 lápis ",
                                            "4 N 9 lápis "}));

  // Without the setting a new record starts blank.
  table->SetCopyOnAppend(false);
  table->Append();
  EXPECT_TRUE(table->FieldByName("Codigo").IsNull());
  table->Cancel();
}

TEST_P(DatasetMembers, AutoDisplayLabelsShowTheColumnDescriptions) {
  auto creator = MakeCreatingTable("descritos");
  creator->TableFieldDefs().Add("Codigo", platform::ftString, 10, false, "", "", "", "Código do item");
  creator->TableFieldDefs().Add("Qtde", platform::ftInteger);
  creator->CreateTable();
  for (bool automatic : {false, true}) {
    auto table = MakeTable("descritos");
    table->SetAutoDisplayLabels(automatic);
    table->Open();
    EXPECT_EQ(table->FieldByName("Codigo").DisplayLabel(), automatic ? "Código do item" : "Codigo");
    EXPECT_EQ(table->FieldByName("Qtde").DisplayLabel(), "Qtde");
  }
  auto query = MakeQuery("SELECT Codigo, Qtde FROM descritos");
  query->SetAutoDisplayLabels(true);
  query->Open();
  EXPECT_EQ(query->FieldByName("Codigo").DisplayLabel(), "Código do item");
}

TEST_P(DatasetMembers, RecordIDAndRecordHashAreThoseOfTheActiveRecord) {
  CreateEstoque();
  auto table = MakeTable();
  table->SetIndexName("PorCodigo");
  table->Open();
  EXPECT_EQ(table->RecordID(), 0);
  EXPECT_EQ(table->RecordHash(), "");
  Insert(*table, "B", 1, "igual");
  Insert(*table, "A", 1, "igual");
  table->First();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "A");
  EXPECT_EQ(table->RecordID(), 2);
  const std::string hashA = table->RecordHash();
  EXPECT_TRUE(std::regex_match(hashA, std::regex("[0-9A-F]{32}"))) << hashA;
  table->Next();
  EXPECT_EQ(table->RecordID(), 1);
  const std::string hashB = table->RecordHash();
  EXPECT_NE(hashA, hashB);
  // The hash follows the values: changed and changed back, it is what it was.
  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(2);
  table->Post();
  EXPECT_NE(table->RecordHash(), hashB);
  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(1);
  table->Post();
  EXPECT_EQ(table->RecordHash(), hashB);
  EXPECT_EQ(ErrorMessageOf([&] { table->SetRecordID(7); }), "Dataset is not in edit or insert mode");

  auto query = MakeQuery("SELECT * FROM estoque ORDER BY Codigo");
  query->Open();
  EXPECT_EQ(query->RecordHash().size(), 32u);
}

TEST_P(DatasetMembers, IndexFieldsAreTheKeyFieldsOfTheActiveIndex) {
  auto creator = MakeCreatingTable("compostos");
  creator->FieldDefs().Add("Codigo", platform::ftString, 10);
  creator->FieldDefs().Add("Qtde", platform::ftInteger);
  creator->FieldDefs().Add("Nome", platform::ftString, 20);
  creator->IndexDefs().Add("PorQtdeNome", "Qtde;Nome");
  creator->CreateTable();
  auto table = MakeTable("compostos");
  EXPECT_EQ(table->IndexFieldCount(), 0);
  EXPECT_EQ(ErrorMessageOf([&] { table->IndexFields(0); }), "Field index out of range");
  table->SetIndexName("PorQtdeNome");
  table->Open();
  ASSERT_EQ(table->IndexFieldCount(), 2);
  EXPECT_EQ(&table->IndexFields(0), &table->FieldByName("Qtde"));
  EXPECT_EQ(&table->IndexFields(1), &table->FieldByName("Nome"));
  EXPECT_EQ(ErrorMessageOf([&] { table->IndexFields(2); }), "Field index out of range");
  EXPECT_EQ(ErrorMessageOf([&] { table->IndexFields(-1); }), "Field index out of range");
  // The table has no primary index of its own: its automatic one orders by the hidden RecordID.
  table->SetIndexName("");
  EXPECT_EQ(table->IndexFieldCount(), 1);
  EXPECT_EQ(ErrorMessageOf([&] { table->IndexFields(0); }), "Cannot access index field 'RecordID'");
  table->Close();
  // A key field the dataset has no field object for.
  table->CreateField("Qtde", platform::ftInteger);
  table->SetIndexName("PorQtdeNome");
  table->Open();
  EXPECT_EQ(table->IndexFields(0).FieldName(), "Qtde");
  EXPECT_EQ(ErrorMessageOf([&] { table->IndexFields(1); }), "Cannot access index field 'Nome'");
}

TEST_P(DatasetMembers, FullTableNameNamesTheFolderOrTheServersDatabase) {
  CreateEstoque();
  auto table = MakeTable();
  EXPECT_EQ(ErrorMessageOf([&] { table->FullTableName(); }),
            "Cannot perform this operation on a closed dataset");
  table->Open();
  std::string folder = dir.Path().string();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  EXPECT_EQ(table->FullTableName(), Remote() ? "db\\estoque" : folder + "\\estoque");
  // A table named by its folder rather than by an alias; and one named by the full name.
  Insert(*table, "A", 1);
  auto byFolder = std::make_unique<TQORVANTable>();
  byFolder->SetDatabaseName(dir.Path().string() + "/");
  byFolder->SetTableName("estoque");
  byFolder->Open();
  EXPECT_EQ(byFolder->FullTableName(), folder + "\\estoque");
  auto byFullName = std::make_unique<TQORVANTable>();
  byFullName->SetTableName(byFolder->FullTableName());
  byFullName->Open();
  EXPECT_EQ(byFullName->FieldByName("Codigo").AsString(), "A");
  EXPECT_EQ(byFullName->FullTableName(), folder + "\\estoque");
}

TEST_P(DatasetMembers, ReadSizesReachTheCursorWhileOpen) {
  CreateEstoque();
  auto table = MakeTable();
  EXPECT_EQ(table->RemoteReadSize(), 1);
  EXPECT_EQ(table->LocalReadSize(), 1);
  table->SetRemoteReadSize(50);
  table->SetLocalReadSize(0); // ignored
  table->Open();
  EXPECT_EQ(table->Cursor()->RecordsToRead(), 50);
  EXPECT_EQ(table->Cursor()->ReadAheadRecordsSetting(), 1);
  table->SetLocalReadSize(8);
  table->SetRemoteReadSize(-3); // ignored
  EXPECT_EQ(table->RemoteReadSize(), 50);
  EXPECT_EQ(table->Cursor()->ReadAheadRecordsSetting(), 8);
  EXPECT_EQ(table->Cursor()->RecordsToRead(), 50);
}

// Files of an exclusive table copied elsewhere and opened there: what a crash would leave on disk.
using DatasetFlush = ComponentsTest;

TEST_F(DatasetFlush, FlushBuffersPutsAnExclusiveTablesRecordsOnDisk) {
  CreateEstoque();
  auto table = MakeTable();
  EXPECT_EQ(ErrorMessageOf([&] { table->FlushBuffers(); }),
            "Cannot perform this operation on a closed dataset");
  table->SetExclusive(true);
  table->Open();
  for (int i = 0; i < 20; ++i)
    Insert(*table, "C" + std::to_string(i), i);
  TempDir copies;
  auto countCopied = [&](const std::string& folder) {
    std::filesystem::create_directory(copies.File(folder));
    for (const char* extension : {".dat", ".idx", ".blb"})
      std::filesystem::copy_file(dir.File(std::string("estoque") + extension),
                                 copies.File(folder + "/estoque" + extension));
    TQORVANTable copy;
    copy.SetDatabaseName(copies.File(folder));
    copy.SetTableName("estoque");
    copy.Open();
    return copy.RecordCount();
  };
  EXPECT_LT(countCopied("antes"), 20);
  table->FlushBuffers();
  EXPECT_EQ(countCopied("depois"), 20);
  table->Close();
}

} // namespace dataset_members_test
} // namespace qorvan::test
