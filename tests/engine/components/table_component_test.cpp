/*
 * Exercises the table component over real table files, through local and remote sessions, from
 * navigation, ranges and indexes to blobs, passwords, triggers, transactions and backups. The
 * tests write through one component and check the result through a reopened table, a second
 * component, a child process or a core cursor, so that what was stored is compared and not just
 * what a buffer holds. Engine hooks and session settings are shared state, so a test that changes
 * them puts them back before it ends. Cases that depend on hooks in this process or on local paths
 * skip the remote kind.
 */
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/data_source.h"
#include "platform/data/db_error.h"
#include "platform/data/streams.h"
#include "tests/engine/components/session_kinds_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/child_process.h"

#include <cstdlib>

namespace qorvan::test {
namespace table_component_test {

using platform::TVariant;

// The environment variable sets the number of records for a longer or shorter run. The test that
// uses it needs at least 110 records, since it expects codes 100 to 109 to exist, and a total that
// is not a multiple of 7919.
int RecordTotal() {
  const char* figure = std::getenv("QUENDOR_COMPONENTS_RECORDS");
  return figure != nullptr ? std::atoi(figure) : 3000;
}

// The zero padding makes text order equal number order up to 999999, so Code(i) is also the
// record's place in the code index: Code(100) is "C000100".
std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%06d", i);
  return text;
}

using TableComponent = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(TableComponent);

TEST_P(TableComponent, ManyRecordsNavigateCountAndKeepEveryIndexInStep) {
  CreateEstoque();
  const int total = RecordTotal();
  auto table = MakeTable();
  table->Open();
  database->StartTransaction();
  // The prime 7919 shares no factor with 3000, so the codes come in scattered order but each
  // exactly once: i = 1 gives 7919 % 3000 = 1919. The quantity follows the insertion counter, not
  // the code, so the two indexes order the records differently.
  for (int i = 0; i < total; ++i)
    Insert(*table, Code((i * 7919) % total), i % 97);
  database->Commit(true);
  EXPECT_EQ(table->RecordCount(), total);

  table->SetIndexName("PorCodigo");
  table->First();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), Code(0));
  EXPECT_EQ(table->RecNo(), 1);
  table->Last();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), Code(total - 1));
  EXPECT_EQ(table->RecNo(), total);
  // Record numbers count from 1 in the order of the active index, while codes count from 0. With
  // 3000 records, number 1500 is therefore C001499.
  table->SetRecNo(total / 2);
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), Code(total / 2 - 1));
  platform::TBookmark mark = table->GetBookmark();
  table->First();
  table->GotoBookmark(mark);
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), Code(total / 2 - 1));

  // Edit moves a record in both indexes; delete removes it from both.
  ASSERT_TRUE(table->FindKey({TVariant(Code(10))}));
  // The new values sort last in both indexes: "Z" comes after "C", and 5000 is above the highest
  // seeded quantity of 96. Finding the record at the end of PorQtde later shows that its old entry
  // was moved and not merely joined by a new one.
  table->Edit();
  table->FieldByName("Codigo").SetAsString("Z0000010");
  table->FieldByName("Qtde").SetAsInteger(5000);
  table->Post();
  // FindKey searches the active index, here still PorCodigo, so the old code must be gone from it
  // and the new one present.
  EXPECT_FALSE(table->FindKey({TVariant(Code(10))}));
  EXPECT_TRUE(table->FindKey({TVariant(std::string("Z0000010"))}));
  table->SetIndexName("PorQtde");
  table->Last();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "Z0000010");
  table->Delete();
  EXPECT_EQ(table->RecordCount(), total - 1);
  table->Last();
  // With the 5000 record deleted, the end of the index falls back to 96, the largest remainder of
  // a division by 97.
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 96);
  table->SetIndexFieldNames("Codigo");
  EXPECT_FALSE(table->FindKey({TVariant(std::string("Z0000010"))}));
  EXPECT_EQ(table->RecordCount(), total - 1);

  // Another component over the same table sees the same records in its own order.
  auto other = MakeTable();
  other->SetIndexName("PorQtde");
  other->Open();
  other->SetRange({TVariant(int32_t{3})}, {TVariant(int32_t{3})});
  // The expected count is worked out from the seeding formula. For 3000 records, quantity 3 occurs
  // in 30 full rounds of 97 and once more in the started one, which makes 31. The deleted record
  // does not lower this, as its code was seeded at i = 1790 with quantity 44.
  int expected = 0;
  for (int i = 0; i < total; ++i)
    expected += i % 97 == 3 && i != 10 ? 1 : 0;
  EXPECT_EQ(other->RecordCount(), expected);
  for (other->First(); !other->Eof(); other->Next())
    ASSERT_EQ(other->FieldByName("Qtde").AsInteger(), 3);
  other->CancelRange();
  EXPECT_EQ(other->RecordCount(), total - 1);

  // The same through the key buffers: a range start kept over a cancelled edit, then the search key.
  other->SetIndexName("PorCodigo");
  // From here until Post or Cancel, field writes go to the range's start buffer and not to the
  // current record. Only fields of the active index are accepted, which is why setting Qtde throws
  // under PorCodigo.
  other->SetRangeStart();
  other->FieldByName("Codigo").SetAsString(Code(100));
  EXPECT_EQ(other->KeyFieldCount(), 1);
  EXPECT_THROW(other->FieldByName("Qtde").SetAsInteger(1), platform::EDatabaseError);
  other->Post();
  other->SetRangeStart();
  other->FieldByName("Codigo").SetAsString(Code(900));
  // Cancel puts back the start value posted before, so the range begins at code 100 and not at
  // 900.
  other->Cancel();
  other->SetRangeEnd();
  other->FieldByName("Codigo").SetAsString(Code(109));
  other->Post();
  other->ApplyRange();
  EXPECT_TRUE(other->Ranged());
  // Both ends belong to the range: codes 100 to 109 are ten records. Applying the range also moves
  // to its first record.
  EXPECT_EQ(other->RecordCount(), 10);
  EXPECT_EQ(other->FieldByName("Codigo").AsString(), Code(100));
  other->SetKey();
  other->FieldByName("Codigo").SetAsString(Code(105));
  other->Post();
  EXPECT_TRUE(other->GotoKey());
  // Record numbers count within the range, so code 105 is 105 - 100 + 1 = 6.
  EXPECT_EQ(other->RecNo(), 6);
  other->EditKey();
  other->FieldByName("Codigo").SetAsString(Code(500)); // outside the range
  other->Post();
  // A key outside the range is not found even though the table holds it, and the failed search
  // leaves the cursor on code 105.
  EXPECT_FALSE(other->GotoKey());
  EXPECT_EQ(other->FieldByName("Codigo").AsString(), Code(105));
  other->CancelRange();
  EXPECT_FALSE(other->Ranged());
  // The key field count can be read only while a key buffer is being edited; here the component is
  // back to browsing.
  EXPECT_THROW(other->KeyFieldCount(), platform::EDatabaseError);

  // Every index of the table agrees with its records, read from the files by a local session.
  table->Close();
  auto files = MakeLocalTable();
  files->Open();
  TDataTable& stored = *files->Cursor()->DataTable();
  TRecordWriter writer(stored.DataFile(), IndexFileOf(stored), stored.BlobFile());
  // The check walks the stored files directly, so it would also catch an index entry that the
  // component's own navigation does not reveal.
  VerifyTableIndexes(writer, stored.DataFile(), IndexFileOf(stored));
}

TEST_P(TableComponent, AnotherProcessSeesCommittedWritesOnly) {
  CreateEstoque();
  auto table = MakeTable();
  table->Open();
  Insert(*table, "A1", 1);
  // The child is a separate program with its own engine, driven by text commands that are answered
  // with "ok" and an optional result. It shares only the files with this process.
  ChildProcess child(QORVAN_TEST_CHILD);
  ASSERT_EQ(child.Call("comp_open " + dir.Path().string()), "ok");
  EXPECT_EQ(child.Call("comp_count"), "ok 1");
  database->StartTransaction();
  Insert(*table, "B2", 2);
  // B2 is inserted but not committed, so the other process must still count one record.
  EXPECT_EQ(child.Call("comp_count"), "ok 1");
  database->Commit(true);
  EXPECT_EQ(child.Call("comp_count"), "ok 2");

  // The other way round: the child's transaction is not seen before its commit.
  table->Close();
  ASSERT_EQ(child.Call("comp_start"), "ok");
  ASSERT_EQ(child.Call("comp_insert C3"), "ok");
  table->Open();
  // A1 and B2 are visible; C3 exists only inside the child's open transaction.
  EXPECT_EQ(table->RecordCount(), 2);
  table->Close();
  ASSERT_EQ(child.Call("comp_commit"), "ok");
  table->Open();
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"A1", "B2", "C3"}));
}

TEST_P(TableComponent, DuplicateKeyBlobStreamsLocateAndClosedTableProperties) {
  CreateEstoque();
  auto table = MakeTable();
  EXPECT_TRUE(table->Exists());
  // A closed table's header over the wire (request 440) comes with the maintenance requests.
  if (!Remote()) {
    EXPECT_EQ(table->VersionNum(), "4.00");
    EXPECT_EQ(table->LocaleID(), 0);
    EXPECT_FALSE(table->Encrypted());
    EXPECT_EQ(table->Password(), "");
  }
  // The property reads above bind the database for a moment. Afterwards no dataset and no user may
  // be left on it.
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(database->DataSetCount(), 0);
  EXPECT_EQ(database->RefCount(), 0);

  table->Open();
  Insert(*table, "A1", 1, "Ção");
  try {
    Insert(*table, "A1", 2);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    // The failed insert names the table and the index that refused it, so a caller can tell which
    // rule was broken without parsing the message.
    EXPECT_EQ(e.ErrorCode(), 9729);
    EXPECT_EQ(e.ErrorTableName(), "estoque");
    EXPECT_EQ(e.ErrorIndexName(), "PorCodigo");
  }
  // The refused record is still pending after the failed post. Cancel drops it, and only A1
  // remains.
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);

  std::string memo(3000, 'x');
  // The ending differs from the 3000 filler characters, so a memo that is cut short or joined
  // wrongly cannot compare equal.
  memo += "fim";
  table->Edit();
  table->CreateBlobStream(table->FieldByName("Obs"), platform::TBlobStreamMode::bmWrite)->WriteAll(memo);
  table->Post();
  Insert(*table, "B2", 2, "Outro");
  ASSERT_TRUE(table->Locate("Nome", TVariant(std::string("Ção")), {}));
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "A1");
  EXPECT_EQ(table->CreateBlobStream(table->FieldByName("Obs"), platform::TBlobStreamMode::bmRead)->ReadAll(),
            memo);
  // A blob written through a stream belongs to the edit: Cancel discards "novo", and the memo
  // stored earlier is read again.
  table->Edit();
  table->CreateBlobStream(table->FieldByName("Obs"), platform::TBlobStreamMode::bmWrite)->WriteAll("novo");
  table->Cancel();
  EXPECT_EQ(table->CreateBlobStream(table->FieldByName("Obs"), platform::TBlobStreamMode::bmRead)->ReadAll(),
            memo);
  // Memo text is CP1252 in the table and UTF-8 at the field.
  table->Edit();
  table->FieldByName("Obs").SetAsString("Observação");
  table->Post();
  EXPECT_EQ(table->FieldByName("Obs").AsString(), "Observação");
  // The stream gives the stored bytes without conversion: ç is E7 and ã is E3 in CP1252, one byte
  // each.
  EXPECT_EQ(table->CreateBlobStream(table->FieldByName("Obs"), platform::TBlobStreamMode::bmRead)->ReadAll(),
            "Observa\xE7\xE3o");
  EXPECT_FALSE(table->Locate("Codigo", TVariant(std::string("ZZ")), {}));
  // A failed Locate leaves the cursor where it was.
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "A1");
  // Without options Locate compares whole values and respects case, so "outro" does not match
  // "Outro". With both options set, "b" is enough to find B2.
  EXPECT_FALSE(table->Locate("Nome", TVariant(std::string("outro")), {}));
  EXPECT_TRUE(
      table->Locate("Codigo", TVariant(std::string("b")),
                    {platform::TLocateOption::loPartialKey, platform::TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "Outro");
  table->Close();

  // Index operations on the closed table.
  TQORVANTable& indexes = IndexMaker(*table);
  indexes.AddIndex("PorNome", "Nome", {});
  auto names = table->GetIndexNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "PorNome"), names.end());
  table->SetIndexName("PorNome");
  table->Open();
  // The index puts "Ção" after "Outro", in line with the character codes: Ç is C7 in CP1252 and O
  // is 4F.
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"B2", "A1"}));
  table->Close();
  indexes.DeleteIndex("PorNome");
  // Deleting the index must not leave its name selected on the component, since it could no longer
  // be opened by that name.
  EXPECT_EQ(indexes.IndexName(), "");
  indexes.AddIndex("PorNomeDesc", "Nome", {platform::TIndexOption::ixDescending});
  table->SetIndexName("PorNomeDesc");
  table->Open();
  // The same two names in a descending index come out in the opposite order.
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(table->RecordCount(), 2);
}

TEST_P(TableComponent, FieldAttributesReachTheTableAndComeBack) {
  auto table = MakeCreatingTable("regras");
  TQORVANFieldDefs& defs = table->TableFieldDefs();
  // The attributes after the size are the required flag, the default, the minimum, the maximum,
  // the description and the case rule. They are given as text whatever the field's type.
  defs.Add("Codigo", platform::ftString, 8, true, "", "", "", "Código do item", TFieldCharCase::fcUpperCase);
  defs.Add("Qtde", platform::ftInteger, 0, false, "5", "0", "100");
  // A string field added without a size gets 20. An empty name and a size of 513 are refused here,
  // before a table is created.
  EXPECT_EQ(defs.Add("Nome", platform::ftString).Size, 20);
  EXPECT_THROW(defs.Add("", platform::ftInteger), platform::EDatabaseError);
  EXPECT_THROW(defs.Add("Longo", platform::ftString, 513), platform::EDatabaseError);
  table->CreateTable();
  OnCaseSession(table);
  table->Open();
  // The definitions are read from the opened table, so this shows that the default and description
  // were stored with it.
  EXPECT_EQ(table->TableFieldDefs().Find("Qtde").DefaultValue, "5");
  EXPECT_EQ(table->TableFieldDefs().Find("Codigo").Description, "Código do item");
  table->Append();
  // The default is filled in as soon as the record is appended, before a post.
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 5);
  table->FieldByName("Codigo").SetAsString("abc");
  table->Post();
  EXPECT_EQ(table->FieldByName("Codigo").AsString(), "ABC");
  table->Append();
  table->FieldByName("Codigo").SetAsString("x");
  // 101 is one above the maximum of 100. The post fails with an error that names the field, and
  // the pending record must be cancelled before the count is taken.
  table->FieldByName("Qtde").SetAsInteger(101);
  try {
    table->Post();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorFieldName(), "Qtde");
  }
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 1);
}

TEST_P(TableComponent, EncryptedTablesAskTheSessionForTheirPassword) {
  auto table = MakeCreatingTable("cofre");
  table->FieldDefs().Add("A", platform::ftInteger);
  TQORVANTable::TCreateOptions options;
  // These values all differ from one another, so two settings swapped on their way to the file
  // would show up when read back.
  options.UserMajorVersion = 2;
  options.UserMinorVersion = 3;
  options.IndexPageSize = 8192;
  options.BlobBlockSize = 1024;
  options.LastAutoIncValue = 41;
  options.Encrypted = true;
  options.Password = "segredo";
  options.Description = "Tabela cifrada";
  table->CreateTable(options);
  OnCaseSession(table);
  Session().RemoveAllPasswords();                  // creating the table gave the session its password
  EXPECT_THROW(table->Open(), EQORVANEngineError); // no password, no dialog
  EXPECT_FALSE(table->Active());
  int asked = 0;
  // The handler supplies the password and sets continueWork so that the open goes on. A count of
  // one shows that the password it added was accepted without asking again.
  Session().OnPassword = [&](TQORVANSession& session, bool& continueWork) {
    ++asked;
    session.AddPassword("segredo");
    continueWork = true;
  };
  table->Open();
  // The handler captures the local counter, so it must not stay on the session after this test.
  Session().OnPassword = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(table->Encrypted());
  // An encrypted table reports that it is encrypted but gives an empty password.
  EXPECT_EQ(table->Password(), "");
  EXPECT_EQ(table->Description(), "Tabela cifrada");
  EXPECT_EQ(table->UserMajorVersion(), 2);
  EXPECT_EQ(table->UserMinorVersion(), 3);
  EXPECT_EQ(table->IndexPageSize(), 8192);
  EXPECT_EQ(table->BlobBlockSize(), 1024);
  EXPECT_EQ(table->LastAutoIncValue(), 41);
  EXPECT_GT(table->LastUpdated(), 40000.0); // a date after 2009
  table->Append();
  table->FieldByName("A").SetAsInteger(7);
  table->Post();
  EXPECT_EQ(table->RecordCount(), 1);
  Session().RemoveAllPasswords();
}

TEST_P(TableComponent, ATableNamedByPathUsesATemporaryDatabaseUntilItCloses) {
  if (Remote())
    GTEST_SKIP() << "a table named by a path binds a local temporary database; remote names are plain";
  CreateEstoque();
  TQORVANSession& session = DefaultSession();
  // With this off, a temporary database goes away with its last user, which the counts below rely
  // on. It is a setting of the shared default session, so it is switched back at the end.
  session.KeepConnections = false;
  int before = session.DatabaseCount();
  TQORVANTable table;
  // The path is split: the last part becomes the table name and the folder becomes the database
  // name, ending in a backslash.
  table.SetTableName(dir.Path().string() + "/estoque");
  EXPECT_EQ(table.TableName(), "estoque");
  EXPECT_EQ(table.DatabaseName().back(), '\\');
  EXPECT_EQ(table.LocaleID(), 0); // a closed table's property: the database is let go again
  EXPECT_EQ(session.DatabaseCount(), before);
  table.Open();
  EXPECT_EQ(session.DatabaseCount(), before + 1);
  auto second = std::make_unique<TQORVANTable>();
  second->SetTableName(dir.Path().string() + "/estoque");
  second->Open();
  EXPECT_EQ(session.DatabaseCount(), before + 1);
  // A second table named by the same path joins the temporary database already open, so the
  // session's count stays the same and the database has two users.
  EXPECT_EQ(table.Database(), second->Database());
  EXPECT_EQ(table.Database()->RefCount(), 2);
  table.Close();
  EXPECT_EQ(session.DatabaseCount(), before + 1); // the second table still uses it
  EXPECT_EQ(second->RecordCount(), 0);
  second->Close();
  // The second close removes the last user, and with it the database.
  EXPECT_EQ(session.DatabaseCount(), before);
  session.KeepConnections = true;
}

TEST_P(TableComponent, ADatabaseStaysBoundWhileAnyUseFlagHoldsIt) {
  if (Remote())
    GTEST_SKIP() << "a table named by a path binds a local temporary database; remote names are plain";
  CreateEstoque();
  TQORVANSession& session = DefaultSession();
  session.KeepConnections = false;
  int before = session.DatabaseCount();
  TQORVANTable table;
  table.SetTableName(dir.Path().string() + "/estoque");
  EXPECT_FALSE(table.SetDBFlag(16, true)); // beyond the sixteen flags: nothing bound
  EXPECT_EQ(table.DBFlags(), 0);
  EXPECT_EQ(table.Database(), nullptr);

  // SetDBFlag returns whether the flag was set before the call: false the first time, true when
  // repeated and true when it is cleared further down.
  EXPECT_FALSE(table.SetDBFlag(TQORVANDataSet::dbfProperty, true));
  EXPECT_TRUE(table.SetDBFlag(TQORVANDataSet::dbfProperty, true)); // already set: no second user
  ASSERT_NE(table.Database(), nullptr);
  EXPECT_EQ(table.Database()->RefCount(), 1);
  EXPECT_EQ(session.DatabaseCount(), before + 1);
  EXPECT_THROW(table.SetDatabaseName("db"), platform::EDatabaseError); // bound: the name stays
  table.Open();
  // The database counts tables and not flags. Opening sets another flag on a table that is already
  // bound, so the count stays 1.
  EXPECT_EQ(table.Database()->RefCount(), 1);
  EXPECT_EQ(table.LocaleID(), 0); // a nested property read keeps the flag it found set
  table.Close();
  ASSERT_NE(table.Database(), nullptr); // still held by the property flag
  EXPECT_TRUE(table.Exists());          // a closed table's look-up under the flag already set
  ASSERT_NE(table.Database(), nullptr);
  EXPECT_EQ(table.Database()->RefCount(), 1);
  // Closing had cleared only the flag of the open table. Clearing the property flag removes the
  // last one, so the table lets the database go.
  EXPECT_TRUE(table.SetDBFlag(TQORVANDataSet::dbfProperty, false));
  EXPECT_EQ(table.Database(), nullptr);
  EXPECT_EQ(session.DatabaseCount(), before); // the last user left: the temporary database is gone

  TQORVANTable missing; // binding that fails sets no flag and leaks no database
  missing.SetTableName(dir.Path().string() + "/estoque");
  // No session of this name exists, so the binding fails before a flag or a database could remain.
  missing.SetSessionName("Nenhuma");
  EXPECT_THROW(missing.SetDBFlag(TQORVANDataSet::dbfProperty, true), platform::EDatabaseError);
  EXPECT_EQ(missing.DBFlags(), 0);
  EXPECT_EQ(session.DatabaseCount(), before);

  {
    TQORVANTable held; // destroyed while a flag binds it: the database is given back
    held.SetTableName(dir.Path().string() + "/estoque");
    held.SetDBFlag(TQORVANDataSet::dbfProvider, true);
    EXPECT_EQ(session.DatabaseCount(), before + 1);
  }
  EXPECT_EQ(session.DatabaseCount(), before);
  session.KeepConnections = true;
}

TEST_P(TableComponent, CreateTableRefusesTwoPrimaryIndexes) {
  auto table = MakeTable("dois");
  table->FieldDefs().Add("A", platform::ftInteger);
  table->FieldDefs().Add("B", platform::ftInteger);
  table->IndexDefs().Add("", "A", {platform::TIndexOption::ixPrimary});
  table->IndexDefs().Add("Sec", "B", {});
  // The second primary index stands after an ordinary one, so comparing neighbouring definitions
  // would not find it.
  table->IndexDefs().Add("Outro", "B", {platform::TIndexOption::ixPrimary});
  try {
    table->CreateTable();
    FAIL();
  } catch (const platform::EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "Only one primary index allowed per table");
  }
  // The definitions are refused before a table is made, so no half-created files remain.
  EXPECT_FALSE(table->Exists());
}

TEST_P(TableComponent, IndexCompressionAndKeyStatisticsReachTheFileAndComeBack) {
  using platform::TIndexOption;
  auto table = MakeCreatingTable("compacto");
  table->FieldDefs().Add("ID", platform::ftInteger);
  table->FieldDefs().Add("Nome", platform::ftString, 40);
  table->IndexDefs().Add("", "ID", {TIndexOption::ixPrimary}, "", TIndexCompression::icNone, false);
  table->IndexDefs().Add("PorNomeDup", "Nome", {}, "", TIndexCompression::icDuplicateByte, false);
  // Naming the field in the fourth argument makes the index descending although no option asks for
  // it, as the check on the definition shows.
  table->IndexDefs().Add("PorNomeFim", "Nome", {}, "Nome", TIndexCompression::icTrailingByte, true);
  EXPECT_TRUE(table->IndexDefs().Find("PorNomeFim").Has(TIndexOption::ixDescending));
  table->CreateTable();
  // Three indexes are created with the table and this one is added afterwards, so both ways of
  // making an index have to store compression and statistics settings.
  table->AddIndex("PorNomeFull", "Nome", {TIndexOption::ixCaseInsensitive}, "", TIndexCompression::icFull,
                  true);
  OnCaseSession(table);

  // Names sharing long prefixes and trailing blanks, enough of them to split the index pages.
  table->Open();
  for (int i = 0; i < 600; ++i) {
    table->Append();
    table->FieldByName("ID").SetAsInteger(i);
    // 7919 and 600 share no factor, so the numbers 1000 to 1599 each occur once in scattered
    // order. For i = 1, 7919 % 600 = 119 gives 1119.
    table->FieldByName("Nome").SetAsString("Produto de estoque " + std::to_string(1000 + (i * 7919) % 600));
    table->Post();
  }
  table->Close();

  auto reader = MakeTable("compacto");
  // Asking for the index names loads the definitions from the file while the table is closed; the
  // look-ups below need them.
  reader->GetIndexNames();
  struct Expected {
    const char* name;
    TIndexCompression compression;
    bool noKeyStatistics;
    bool descending, caseInsensitive;
  };
  for (const Expected& want :
       {Expected{"", TIndexCompression::icNone, false, false, false},
        Expected{"PorNomeDup", TIndexCompression::icDuplicateByte, false, false, false},
        Expected{"PorNomeFim", TIndexCompression::icTrailingByte, true, true, false},
        Expected{"PorNomeFull", TIndexCompression::icFull, true, false, true}}) {
    SCOPED_TRACE(want.name);
    const TQORVANIndexDef& def = reader->IndexDefs().Find(want.name);
    EXPECT_EQ(def.Compression, want.compression);
    EXPECT_EQ(def.NoKeyStatistics, want.noKeyStatistics);
    // The unnamed index is the primary one, ordered by ID, so the checks on the order of names do
    // not apply to it.
    if (*want.name == 0)
      continue;
    reader->SetIndexName(want.name);
    reader->Open();
    std::vector<std::string> names;
    for (reader->First(); !reader->Eof(); reader->Next())
      names.push_back(reader->FieldByName("Nome").AsString());
    ASSERT_EQ(names.size(), 600u);
    EXPECT_EQ(names.front(), want.descending ? "Produto de estoque 1599" : "Produto de estoque 1000");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      return want.descending ? b < a : a < b;
    }));
    // The key in lower case is found only through the case-insensitive index; the exact spelling
    // is found through all three.
    EXPECT_EQ(reader->FindKey({TVariant(std::string("produto de estoque 1234"))}), want.caseInsensitive);
    EXPECT_TRUE(reader->FindKey({TVariant(std::string("Produto de estoque 1234"))}));
    // Checks that the entry leads to the right record by repeating the seeding formula: name 1234
    // belongs to ID 486, and 486 * 7919 % 600 = 234.
    EXPECT_EQ(reader->FieldByName("ID").AsInteger() * 7919 % 600, 234);
    reader->Close();
  }
}

TEST_P(TableComponent, DescendingOptionAndRecordPseudoFieldsReachTheFileAndComeBack) {
  using platform::TIndexOption;
  auto table = MakeCreatingTable("pseudo");
  table->FieldDefs().Add("ID", platform::ftInteger);
  table->FieldDefs().Add("Nome", platform::ftString, 20);
  table->IndexDefs().Add("", "ID", {TIndexOption::ixPrimary});
  // The pseudo field is written in two odd spellings on purpose: the definition read back must
  // show it as "RecordID" in both lists.
  table->IndexDefs().Add("PorNomeId", "Nome;recordid", {}, "RECORDID");
  table->IndexDefs().Add("Inverso", "Nome;ID", {TIndexOption::ixDescending});
  table->CreateTable();
  table->AddIndex("PorHash", "RecordHash", {TIndexOption::ixDescending});
  OnCaseSession(table);
  table->Open();
  for (int i = 0; i < 6; ++i) {
    table->Append();
    table->FieldByName("ID").SetAsInteger(i);
    // Odd IDs get "B" and even ones "A", so each name has three records and the second key field
    // decides their order.
    table->FieldByName("Nome").SetAsString(i % 2 ? "B" : "A");
    table->Post();
  }
  table->Close();

  auto reader = MakeTable("pseudo");
  reader->GetIndexNames();
  const TQORVANIndexDef& byName = reader->IndexDefs().Find("PorNomeId");
  EXPECT_EQ(byName.Fields, "Nome;RecordID");
  EXPECT_EQ(byName.DescFields, "RecordID");
  // One descending field is enough for this option to be set. It does not say that the whole key
  // descends.
  EXPECT_TRUE(byName.Has(TIndexOption::ixDescending));
  const TQORVANIndexDef& byHash = reader->IndexDefs().Find("PorHash");
  EXPECT_EQ(byHash.Fields, "RecordHash");
  EXPECT_EQ(byHash.DescFields, "RecordHash");
  EXPECT_TRUE(byHash.Has(TIndexOption::ixDescending));
  EXPECT_FALSE(reader->IndexDefs().Find("").Has(TIndexOption::ixDescending));

  const TQORVANIndexDef& reversed = reader->IndexDefs().Find("Inverso");
  // The descending option given without a field list applies to every field of the index.
  EXPECT_EQ(reversed.DescFields, "Nome;ID");
  EXPECT_TRUE(reversed.Has(TIndexOption::ixDescending));

  // Descending on RecordID only: names ascend, and within one name the later record comes first.
  struct Order {
    const char* index;
    std::vector<int> ids;
    bool wholeIndexDescending;
  };
  for (const Order& want :
       {Order{"PorNomeId", {4, 2, 0, 5, 3, 1}, false}, Order{"Inverso", {5, 3, 1, 4, 2, 0}, true}}) {
    SCOPED_TRACE(want.index);
    reader->SetIndexName(want.index);
    reader->Open();
    // The cursor calls its key descending for Inverso, where both fields descend, and not for
    // PorNomeId, where only the second does.
    EXPECT_EQ(reader->Cursor()->KeyDescending(), want.wholeIndexDescending);
    std::vector<int> ids;
    for (reader->First(); !reader->Eof(); reader->Next())
      ids.push_back(reader->FieldByName("ID").AsInteger());
    // PorNomeId gives the A records as 4, 2, 0 and then the B records as 5, 3, 1. Inverso also
    // turns the names round, so the B records come first.
    EXPECT_EQ(ids, want.ids);
    reader->Close();
  }
}

TEST_P(TableComponent, DetailFollowsItsMaster) {
  CreateEstoque();
  auto master = MakeTable();
  master->SetIndexName("PorQtde");
  master->Open();
  for (int i = 0; i < 9; ++i)
    Insert(*master, Code(i), i % 3);
  platform::TDataSource source;
  auto detail = OpenQtdeDetail(source, *master);
  // Moving the master is enough to change the detail's records. Quantities 0, 1 and 2 were given
  // to three records each, so three are expected.
  master->FindKey({TVariant(int32_t{1})});
  EXPECT_EQ(detail->RecordCount(), 3);
  for (detail->First(); !detail->Eof(); detail->Next())
    EXPECT_EQ(detail->FieldByName("Qtde").AsInteger(), 1);
  master->FindKey({TVariant(int32_t{2})});
  detail->First();
  EXPECT_EQ(detail->FieldByName("Qtde").AsInteger(), 2);
  detail->Append();
  // A record appended to the detail takes the linked value from the master, so it belongs to the
  // same group.
  EXPECT_EQ(detail->FieldByName("Qtde").AsInteger(), 2);
  detail->Cancel();
  master->Next();
  // GotoCurrent puts the detail on the very record the master stands on. It needs two components
  // over the same table, so the unrelated table below is refused.
  detail->GotoCurrent(*master);
  EXPECT_EQ(detail->FieldByName("Codigo").AsString(), master->FieldByName("Codigo").AsString());
  auto stranger = MakeCreatingTable("outra");
  stranger->FieldDefs().Add("A", platform::ftInteger);
  stranger->CreateTable();
  OnCaseSession(stranger);
  stranger->Open();
  EXPECT_THROW(detail->GotoCurrent(*stranger), platform::EDatabaseError);
  // The source already takes its records from this master; linking the master to it would make the
  // table its own master.
  EXPECT_THROW(master->SetMasterSource(&source), platform::EDatabaseError);

  std::vector<platform::TField*> masterFields, detailFields;
  // The two lists run in parallel: the master field and the detail field at the same position
  // belong together. An empty link clears both, including entries left from an earlier call.
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(masterFields[0], &master->FieldByName("Qtde"));
  EXPECT_EQ(detailFields[0], &detail->FieldByName("Qtde"));
  detail->SetMasterFields("");
  detail->GetDetailLinkFields(masterFields, detailFields);
  EXPECT_TRUE(masterFields.empty() && detailFields.empty());
  detail->Close();
}

TEST_P(TableComponent, FullTextSettingsAreCreatedWithTheTableAndReadBack) {
  auto table = MakeCreatingTable("textos");
  table->FieldDefs().Add("ID", platform::ftInteger);
  table->FieldDefs().Add("Nome", platform::ftString, 30);
  table->FieldDefs().Add("Obs", platform::ftMemo);
  TQORVANTable::TCreateOptions options;
  options.TextIndexFields = "Nome;Obs";
  options.TextIndexStopWords = std::vector<std::string>{"DE", "AÇÃO"};
  options.TextIndexSpaceChars = ";, ";
  options.TextIndexIncludeChars = "é_-";
  table->CreateTable(options);

  auto reader = MakeTable("textos");
  EXPECT_EQ(reader->TextIndexFields(), "Nome;Obs");
  EXPECT_EQ(reader->TextIndexStopWords(), (std::vector<std::string>{"DE", "AÇÃO"}));
  // The characters come back in order of their codes and not as they were given: space, comma and
  // semicolon here, and hyphen, underscore and é below.
  EXPECT_EQ(reader->TextIndexSpaceChars(), " ,;");
  EXPECT_EQ(reader->TextIndexIncludeChars(), "-_é");
  reader->Open();
  // Nome is left null although it is one of the fields indexed by words, so posting has to cope
  // with an empty one beside a filled memo.
  reader->Append();
  reader->FieldByName("ID").SetAsInteger(1);
  reader->FieldByName("Obs").SetAsString("papel sulfite");
  reader->Post();
  EXPECT_EQ(reader->RecordCount(), 1);
  reader->Close();

  // Nothing asked: no indexed fields and the engine's own word settings.
  auto plain = MakeCreatingTable("simples");
  plain->FieldDefs().Add("Nome", platform::ftString, 30);
  plain->CreateTable();
  OnCaseSession(plain);
  EXPECT_EQ(plain->TextIndexFields(), "");
  ASSERT_EQ(plain->TextIndexStopWords().size(), 22u);
  EXPECT_EQ(plain->TextIndexStopWords().front(), "A");
  EXPECT_EQ(plain->TextIndexSpaceChars().substr(0, 2), "\x01\x02");
  EXPECT_NE(plain->TextIndexIncludeChars().find("AB"), std::string::npos);

  // Only text and memo fields can be indexed by words.
  auto wrong = MakeCreatingTable("errado");
  wrong->FieldDefs().Add("Qtde", platform::ftInteger);
  TQORVANTable::TCreateOptions wrongOptions;
  wrongOptions.TextIndexFields = "Qtde";
  // The two refusals differ in kind. A field of the wrong type is an engine error and leaves no
  // table behind, while a field name that does not exist is a database error.
  EXPECT_THROW(wrong->CreateTable(wrongOptions), EQORVANEngineError);
  EXPECT_FALSE(wrong->Exists());
  wrongOptions.TextIndexFields = "Falta";
  EXPECT_THROW(wrong->CreateTable(wrongOptions), platform::EDatabaseError);
}

TEST_P(TableComponent, ABcdValueSetInATriggerLeavesNoBytesOfTheOldValue) {
  if (Remote())
    GTEST_SKIP() << "record triggers are hooks of the engine that writes: the server's, not this process's";
  auto table = MakeTable("precos");
  table->FieldDefs().Add("ID", platform::ftInteger);
  table->FieldDefs().Add("Preco", platform::ftBCD, 4);
  table->IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
  table->CreateTable();
  TQORVANEngineInstance& engine = EngineInstance();
  // Every update stores 1.5, whatever the caller posted, so the short value is written over the
  // long one inside the trigger.
  engine.BeforeUpdateTrigger = [](TQORVANEngine&, TQORVANSession*, TQORVANDatabase*, const std::string&,
                                  TQORVANRecord& record) { record.FieldByName("Preco").SetAsFloat(1.5); };
  table->Open();
  table->Append();
  table->FieldByName("ID").SetAsInteger(1);
  // A value with many digits fills much of the stored number. Digits left behind by the shorter
  // 1.5 would make the two records differ.
  table->FieldByName("Preco").SetAsFloat(-98765432109.8765);
  table->Post();
  table->Edit();
  table->FieldByName("Preco").SetAsFloat(-98765432109.8764);
  table->Post();
  // The second record gets 1.5 directly, without a trigger, and serves as the pattern to compare
  // with.
  engine.BeforeUpdateTrigger = nullptr;
  table->Append();
  table->FieldByName("ID").SetAsInteger(2);
  table->FieldByName("Preco").SetAsFloat(1.5);
  table->Post();
  table->Close();

  // The stored 34-byte values of both records are the same bytes.
  TDataCursor cursor(database->Handle());
  cursor.SetTableName("precos");
  cursor.OpenCursor();
  cursor.SetToBegin();
  std::vector<uint8_t> record(cursor.RecordSize());
  std::vector<std::vector<uint8_t>> values;
  while (cursor.GetNextRecord(record.data()) == 0) {
    // Both buffers start with the same filler, so a byte that GetField does not write cannot cause
    // a difference between the two values.
    std::vector<uint8_t> value(cursor.GetFieldDefinitionByPos(2).DataSize + 2u, 0xEE);
    bool blank = true;
    cursor.GetField(2, record.data(), value.data(), blank);
    EXPECT_FALSE(blank);
    values.push_back(value);
  }
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], values[1]);
  // BcdToCurrency returns the amount multiplied by 10000, so 15000 stands for 1.5. This rules out
  // two values that are equal but wrong.
  EXPECT_DOUBLE_EQ(BcdToCurrency(values[0].data()) / 10000.0, 1.5);
}

TEST_P(TableComponent, TriggersChangeTheStoredRecordAndErrorsRetry) {
  if (Remote())
    GTEST_SKIP() << "record triggers are hooks of the engine that writes: the server's, not this process's";
  CreateEstoque();
  TQORVANEngineInstance& engine = EngineInstance();
  engine.BeforeUpdateTrigger = [](TQORVANEngine&, TQORVANSession* session, TQORVANDatabase* db,
                                  const std::string& tableName, TQORVANRecord& record) {
    EXPECT_EQ(session, &DefaultSession());
    EXPECT_NE(db, nullptr);
    EXPECT_EQ(tableName, "estoque");
    if (!record.Value("Nome").IsNull() && record.Value("Nome").AsString() == "falha")
      throw std::runtime_error("regra violada");
    // Multiplying by ten makes the trigger's work visible: the caller posts 7, and 70 is read
    // after reopening. The insert before it is not an update and stores its 1 unchanged.
    record.SetValue("Qtde", TVariant(static_cast<int32_t>(record.Value("Qtde").AsInt64() * 10)));
  };
  auto table = MakeTable();
  table->Open();
  Insert(*table, "A1", 1);
  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(7);
  table->Post();
  table->Close();
  table->Open();
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 70);

  table->Edit();
  table->FieldByName("Nome").SetAsString("falha");
  try {
    table->Post();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    // An exception thrown in the trigger stops the post and arrives as an engine error with the
    // table's name, its own text kept as the message.
    EXPECT_EQ(e.ErrorCode(), 11314);
    EXPECT_EQ(e.ErrorTableName(), "estoque");
    EXPECT_EQ(e.ErrorMessage(), "regra violada");
  }
  table->Cancel();
  engine.BeforeUpdateTrigger = nullptr;

  int attempts = 0;
  // The second A1 breaks the unique code index. The handler changes the code to A2 and asks for a
  // retry, which succeeds, so one call is enough. A handler that retried without changing the
  // record would meet the same error again.
  engine.OnInsertError = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase*, const std::string&,
                             TQORVANRecord& record, const std::exception&, platform::TDataAction& action) {
    ++attempts;
    EXPECT_TRUE(record.Editing());
    record.SetValue("Codigo", TVariant(std::string("A2")));
    action = platform::TDataAction::daRetry;
  };
  Insert(*table, "A1", 3);
  engine.OnInsertError = nullptr;
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"A1", "A2"}));

  // A write through a core session that no component started reaches the events through wrappers,
  // which go with the core session.
  int sessionsBefore = engine.SessionCount();
  {
    TDataSession core;
    core.SetLockRetries(2);
    core.SetLockWait(1);
    TDataDirectory* coreDirectory = core.OpenDataDirectory("nucleo", dir.Path().string() + "/");
    auto cursor = std::make_unique<TDataCursor>(*coreDirectory);
    cursor->SetTableName("estoque");
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->InitRecord(record.data());
    // Field 2 is Codigo. InitRecord clears the buffer first, so nothing from an earlier record is
    // written along with it.
    cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>("N1"));
    cursor->AppendRecord(record.data());
    EXPECT_EQ(core.CallbackSessionObject(), nullptr); // no event assigned: no wrapper made
    TQORVANSession* seenSession = nullptr;
    TQORVANDatabase* seenDatabase = nullptr;
    engine.AfterInsertTrigger = [&](TQORVANEngine&, TQORVANSession* session, TQORVANDatabase* db,
                                    const std::string&, TQORVANRecord&) {
      seenSession = session;
      seenDatabase = db;
    };
    cursor->InitRecord(record.data());
    cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>("N2"));
    cursor->AppendRecord(record.data());
    engine.AfterInsertTrigger = nullptr;
    // The wrappers are examined while the core session still exists, because the pointers are no
    // longer valid after this block.
    ASSERT_NE(seenSession, nullptr);
    EXPECT_EQ(&seenSession->Handle(), &core);
    ASSERT_NE(seenDatabase, nullptr);
    EXPECT_EQ(seenDatabase->DatabaseName(), "nucleo");
    EXPECT_EQ(&seenDatabase->Handle(), coreDirectory);
    // One wrapper session was added for the core session; the count taken after the block shows
    // that it is gone again.
    EXPECT_EQ(engine.SessionCount(), sessionsBefore + 1);
    cursor.reset();
  }
  EXPECT_EQ(engine.SessionCount(), sessionsBefore);

  std::vector<std::string> events;
  engine.StartTransactionTrigger = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase*,
                                       const std::vector<std::string>&) { throw std::runtime_error("não"); };
  try {
    database->StartTransaction();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    // An exception in the start trigger prevents the transaction, so the database must not be left
    // believing that one is open.
    EXPECT_EQ(e.ErrorCode(), 11315);
  }
  engine.StartTransactionTrigger = nullptr;
  EXPECT_FALSE(database->InTransaction());
}

TEST_P(TableComponent, TriggerRecordsAreOneRecordDatasetsOverTheEngineBuffer) {
  if (Remote())
    GTEST_SKIP() << "record triggers are hooks of the engine that writes: the server's, not this process's";
  CreateEstoque();
  TQORVANEngineInstance& engine = EngineInstance();
  struct TSeen {
    int RecNo = 0, Count = 0, OldQtde = 0, NewQtde = 0;
    bool SecondNextAtEof = false, BrowseWriteRefused = false, IdIsIndexed = false;
    std::string Hash, Names, Obs;
    int32_t RecordID = 0;
  } seen;
  engine.BeforeInsertTrigger = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase*, const std::string&,
                                   TQORVANRecord& record) {
    // The record has no number before it is stored, so RecNo is expected to be -1.
    seen.RecNo = record.RecNo();
    record.FieldByName("Nome").SetAsString("via gatilho");
    record.FieldByName("Obs").SetAsString("nota do gatilho");
    // Adds one to the quantity given by the caller: 4 becomes 5. The update later sees this 5 as
    // the old value.
    record.SetFieldValue("Qtde", TVariant(static_cast<int32_t>(record.GetFieldValue("Qtde").AsInt64() + 1)));
    EXPECT_TRUE(record.Modified());
  };
  engine.AfterUpdateTrigger = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase*, const std::string&,
                                  TQORVANRecord& record) {
    TQORVANRecordDataSet& dataSet = record.DataSet();
    seen.OldQtde = record.FieldByName("Qtde").OldValue().AsInt64();
    seen.NewQtde = record.FieldByName("Qtde").AsInteger();
    seen.Count = dataSet.RecordCount();
    dataSet.First();
    // The dataset holds one record, so a single Next after First already reaches the end.
    dataSet.Next();
    seen.SecondNextAtEof = dataSet.Eof();
    try {
      // After the update the record is only open for reading. The write must throw, and the value
      // read after reopening is still 8 and not 999.
      record.FieldByName("Qtde").SetAsInteger(999); // browse state: refused, nothing written
    } catch (const platform::EDatabaseError&) {
      seen.BrowseWriteRefused = true;
    }
    seen.Obs = record.FieldByName("Obs").AsString();
    seen.Hash = record.RecordHash();
    seen.RecordID = record.RecordID();
    for (const std::string& name : record.GetFieldNames())
      seen.Names += name + ";";
  };
  auto table = MakeTable();
  table->Open();
  Insert(*table, "A1", 4);
  engine.BeforeInsertTrigger = nullptr;
  EXPECT_EQ(seen.RecNo, -1);
  table->Close();
  table->Open();
  EXPECT_EQ(table->FieldByName("Nome").AsString(), "via gatilho");
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 5);
  EXPECT_EQ(table->FieldByName("Obs").AsString(), "nota do gatilho");
  EXPECT_EQ(table->FieldByName("Obs").AsString(), "nota do gatilho");

  table->Edit();
  table->FieldByName("Qtde").SetAsInteger(8);
  table->Post();
  engine.AfterUpdateTrigger = nullptr;
  EXPECT_EQ(seen.OldQtde, 5);
  EXPECT_EQ(seen.NewQtde, 8);
  EXPECT_EQ(seen.Count, 1);
  EXPECT_TRUE(seen.SecondNextAtEof);
  EXPECT_TRUE(seen.BrowseWriteRefused);
  EXPECT_EQ(seen.Obs, "nota do gatilho");
  // The hash is text of 32 upper-case hexadecimal digits, which is 16 bytes.
  EXPECT_EQ(seen.Hash.size(), 32u);
  EXPECT_EQ(seen.Hash.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_GT(seen.RecordID, 0);
  EXPECT_EQ(seen.Names, "ID;Codigo;Qtde;Nome;Obs;");
  table->Close();
  table->Open();
  EXPECT_EQ(table->FieldByName("Qtde").AsInteger(), 8);
}

TEST_P(TableComponent, TransactionsAreSeenByOtherSessionsOnlyAfterCommitAndBackupsRestore) {
  CreateEstoque();
  auto table = MakeTable();
  table->Open();
  Insert(*table, "A1", 1);

  TQORVANSession other;
  other.SetSessionName("Outra");
  // The second session gives up on a lock after few attempts, so the refused edit below does not
  // hold up the test for long.
  other.SetLockRetryCount(2);
  other.SetLockWaitTime(1);
  TQORVANDatabase otherDatabase(&other);
  otherDatabase.SetDatabaseName("db2");
  otherDatabase.SetDirectory(dir.Path().string());
  auto reader = std::make_unique<TQORVANTable>();
  reader->SetSessionName("Outra");
  reader->SetDatabaseName("db2");
  reader->SetTableName("estoque");
  reader->Open();
  EXPECT_EQ(reader->RecordCount(), 1);

  // A commit needs an open transaction, and a second start inside an open one is refused.
  EXPECT_THROW(database->Commit(), platform::EDatabaseError);
  database->StartTransaction();
  EXPECT_THROW(database->StartTransaction(), platform::EDatabaseError);
  Insert(*table, "B2", 2);
  reader->Refresh();
  EXPECT_EQ(reader->RecordCount(), 1);
  database->Rollback();
  EXPECT_EQ(table->RecordCount(), 1);
  std::vector<std::string> order;
  EngineInstance().CommitTrigger = [&](TQORVANEngine&, TQORVANSession*, TQORVANDatabase* db) {
    order.push_back("trigger " + (db ? db->DatabaseName() : std::string("?")) +
                    (db && db->InTransaction() ? " in" : " out"));
  };
  database->OnStartTransaction = [&](TQORVANDatabase& db) {
    // The start event runs before the database counts as being in a transaction, and the commit
    // events run after it has left it, so "out" is expected throughout.
    order.push_back(db.InTransaction() ? "start in" : "start out");
  };
  database->OnCommit = [&](TQORVANDatabase& db) {
    order.push_back(db.InTransaction() ? "commit in" : "commit out");
  };
  database->StartTransaction();
  Insert(*table, "C3", 3);
  database->Commit(true);
  EngineInstance().CommitTrigger = nullptr;
  // The commit trigger is a hook of the engine that commits: the server's, for a remote session.
  const std::vector<std::string> expected =
      Remote() ? std::vector<std::string>{"start out", "commit out"}
               : std::vector<std::string>{"start out", "trigger db out", "commit out"};
  EXPECT_EQ(order, expected);
  reader->Refresh();
  EXPECT_EQ(Codes(*reader), (std::vector<std::string>{"A1", "C3"}));

  // A record one session edits is locked for the other (pessimistic locking).
  table->First();
  table->Edit();
  EXPECT_TRUE(table->RecordIsLocked());
  reader->First();
  // The refused edit leaves the reader browsing, so it needs no Cancel. Once the first session
  // cancels its edit, the lock is free and the same call succeeds.
  EXPECT_THROW(reader->Edit(), EQORVANEngineError);
  EXPECT_EQ(reader->State(), platform::TDataSetState::dsBrowse);
  table->Cancel();
  reader->Edit();
  reader->Cancel();
  reader->Close();

  // A remote session names a backup by a plain name, in its database's folder.
  std::string backup = Remote() ? "copia.bkp" : dir.File("copia.bkp");
  // Both components are closed before the backup and again before the restore, so neither holds
  // the files that are copied or replaced.
  table->Close();
  std::vector<std::string> logs;
  database->OnBackupLog = [&](TQORVANDatabase&, const std::string& line) { logs.push_back(line); };
  ASSERT_TRUE(database->Backup(backup, "cópia", 0, {"estoque"}));
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  ASSERT_TRUE(database->BackupInfo(backup, description, when, tables));
  EXPECT_EQ(description, "cópia");
  EXPECT_EQ(tables, std::vector<std::string>{"estoque"});
  table->Open();
  table->First();
  // Removes A1 after the backup was taken. Its return shows that the restore replaced the table's
  // contents.
  table->Delete();
  table->Close();
  ASSERT_TRUE(database->Restore(backup, {"estoque"}));
  table->Open();
  EXPECT_EQ(Codes(*table), (std::vector<std::string>{"A1", "C3"}));
}

} // namespace table_component_test
} // namespace qorvan::test
