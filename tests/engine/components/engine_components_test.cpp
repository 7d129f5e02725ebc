/*
 * Checks the engine's mapping functions, then its settings, sessions, databases and hooks, and
 * last its shutdown. Most tests work on the one engine instance, so what they change there has to
 * be put back for those that follow. Opening a session activates the engine, and an active engine
 * refuses many changes; tests therefore switch it off before touching such settings. Hooks are set
 * on the instance and take effect through ordinary table work: a record is posted, the table is
 * closed and reopened, and the value is read back. The session and database tests in between run
 * on a local and on a remote session alike.
 */
#include "engine/components/engine_mappings.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace qorvan::test {
namespace engine_components_test {

using platform::EDatabaseError;

// Checks three mappings from stored codes to the platform's types, and the sizes a field
// definition may ask for.
TEST(EngineMappings, FieldDefinitionsSizesAndStatementTypes) {
  struct Case {
    uint8_t dataType, subType;
    uint16_t length;
    uint8_t decimals;
    platform::TFieldType type;
    int size;
  };
  // Size comes from a different member by type: Length for the string types, Decimals for BCD, and
  // 0 for the others, whose size follows from the type. A code without a counterpart, such as 16,
  // gives ftUnknown instead of an error.
  const Case cases[] = {{dtString, stFixedChar, 10, 0, platform::ftFixedChar, 10},
                        {dtString, stGuid, 38, 0, platform::ftGuid, 38},
                        {dtBcd, 0, 0, 4, platform::ftBCD, 4},
                        {dtInteger, stAutoInc, 0, 0, platform::ftAutoInc, 0},
                        {dtFloat, stMoney, 0, 0, platform::ftCurrency, 0},
                        {dtBlob, 26, 0, 0, platform::ftGraphic, 0},
                        {dtBlob, 33, 0, 0, platform::ftMemo, 0},
                        {dtTimeStamp, 0, 0, 0, platform::ftDateTime, 0},
                        {16, 0, 0, 0, platform::ftUnknown, 0},
                        {22, 0, 0, 0, platform::ftReference, 0}};
  for (const Case& c : cases) {
    TFieldDefinition definition;
    definition.DataType = c.dataType;
    definition.SubType = c.subType;
    definition.Length = c.length;
    definition.Decimals = c.decimals;
    TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
    EXPECT_EQ(decoded.DataType, c.type) << int(c.dataType) << "/" << int(c.subType);
    EXPECT_EQ(decoded.Size, c.size) << int(c.dataType);
  }
  struct SizeCase {
    platform::TFieldType type;
    int size;
    bool ok;
  };
  // Both edges are tried: strings take up to 512 and refuse 0, BCD takes 0 to 32 decimals, and an
  // integer refuses an explicit size of 4.
  for (const SizeCase& c : {SizeCase{platform::ftString, 512, true}, SizeCase{platform::ftString, 513, false},
                            SizeCase{platform::ftString, 0, false}, SizeCase{platform::ftBCD, 0, true},
                            SizeCase{platform::ftBCD, 32, true}, SizeCase{platform::ftBCD, 33, false},
                            SizeCase{platform::ftInteger, 4, false}}) {
    if (c.ok)
      EXPECT_NO_THROW(CheckFieldSize(c.type, c.size));
    else
      EXPECT_THROW(CheckFieldSize(c.type, c.size), EDatabaseError) << c.size;
  }
  EXPECT_EQ(StatementTypeToSQLStatementType(16), TSQLStatementType::stCreateIndex);
  EXPECT_EQ(StatementTypeToSQLStatementType(17), TSQLStatementType::stDropIndex);
  EXPECT_EQ(StatementTypeToSQLStatementType(6), TSQLStatementType::stAlterTable);
  EXPECT_EQ(StatementTypeToSQLStatementType(14), TSQLStatementType::stDropTable);
  EXPECT_EQ(StatementTypeToSQLStatementType(22), TSQLStatementType::stRestore);
  // A code past the known ones is mapped to stUnknown and does not throw.
  EXPECT_EQ(StatementTypeToSQLStatementType(23), TSQLStatementType::stUnknown);
}

using EngineComponent = ComponentsTest;

// Settings go through the instance and are read back from the core, once with the engine off and
// once while it runs.
TEST_F(EngineComponent, SettingsClampAndReachTheCoreAndRefuseChangesWhileActive) {
  TQORVANEngineInstance& engine = EngineInstance();
  TDataEngine& core = DataEngine();
  // The settings below can only change while the engine is off, and the fixture may have it
  // running.
  engine.SetActive(false);
  // Too small a value is raised, not refused: 0 buffers become 8, and the core gets the corrected
  // number. The data buffer size of 100 likewise becomes 8192.
  engine.SetMaxTableIndexBufferCount(0);
  EXPECT_EQ(engine.MaxTableIndexBufferCount(), 8);
  EXPECT_EQ(core.MaxIndexBufferCount, 8);
  engine.SetMaxTableDataBufferSize(100);
  EXPECT_EQ(core.MaxDataBufferSize, 8192);
  engine.SetTableFilterIndexThreshhold(50);
  // Here an out-of-range value is dropped instead of corrected: 101 leaves the 50 set just before.
  engine.SetTableFilterIndexThreshhold(101);
  EXPECT_EQ(engine.TableFilterIndexThreshhold(), 50);
  engine.SetLockSetting(TQORVANEngineInstance::lsMaxReadLocks, 0);
  EXPECT_EQ(engine.LockSetting(TQORVANEngineInstance::lsMaxReadLocks), 100);
  // An extension given without its dot gets one, so both the property and the core hold ".xyz".
  engine.SetExtension(TQORVANEngineInstance::exDataBackup, "xyz");
  EXPECT_EQ(engine.Extension(TQORVANEngineInstance::exDataBackup), ".xyz");
  EXPECT_EQ(core.DataBackupExtension, ".xyz");
  engine.SetExtension(TQORVANEngineInstance::exDataBackup, ".dbk");
  EXPECT_EQ(Engine().EngineVersion(), "4.43 Build 1");

  // Opening a session is enough to start the engine.
  DefaultSession().Open();
  ASSERT_TRUE(Engine().Active());
  const std::string active = "Cannot perform this operation when the engine is active";
  try {
    engine.SetMaxTableIndexBufferCount(64);
    // Reached only if the setter accepted the change; the failure keeps the test from passing
    // without an exception.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), active);
  }
  EXPECT_THROW(engine.SetEngineSignature("OTHER"), EDatabaseError);
  EXPECT_THROW(engine.SetLockFileName("x.lck"), EDatabaseError);
  EXPECT_NO_THROW(engine.SetMaxTableIndexBufferCount(8)); // an equal value is no change
  engine.SetActive(false);
  EXPECT_FALSE(DefaultSession().Active()); // deactivation closes the sessions
  // Puts the usual values back while the engine is off, since later tests share the instance.
  engine.SetMaxTableIndexBufferCount(8192);
  engine.SetMaxTableDataBufferSize(32768);
  engine.SetTableFilterIndexThreshhold(1);

  // A start-up that fails leaves the engine off, and the session with it.
  engine.OnStartup = [] { throw std::runtime_error("sem licença"); };
  EXPECT_THROW(DefaultSession().Open(), std::runtime_error);
  // Removed before the remaining checks, because the handler would make every later activation
  // fail.
  engine.OnStartup = nullptr;
  EXPECT_FALSE(engine.Active());
  EXPECT_FALSE(DefaultSession().Active());
}

// Covers lookup by name, the limits of session properties, automatic names and a remote session
// that cannot connect.
TEST_F(EngineComponent, SessionsNameThemselvesAndActivateTheDefaultSession) {
  EngineInstance().SetActive(false);
  // The empty name and any casing of the default name lead to the same default session.
  EXPECT_EQ(EngineInstance().FindSession(""), &DefaultSession());
  EXPECT_EQ(EngineInstance().FindSession("default"), &DefaultSession());
  TQORVANSession other;
  EXPECT_THROW(other.Open(), EDatabaseError); // no name yet
  // Refused because the default session already has this name, compared without regard to case.
  EXPECT_THROW(other.SetSessionName("DEFAULT"), EDatabaseError);
  other.SetSessionName("Outra");
  // Opening a named session also activates the default session, though nothing opened that one
  // here.
  other.Open();
  EXPECT_TRUE(DefaultSession().Active());
  // The core session's name is the component's name with a number added, so it differs from
  // SessionName.
  EXPECT_EQ(other.Handle().Name, "Outra_-1");
  // An open session keeps its name, because it is registered and looked up under it.
  EXPECT_THROW(other.SetSessionName("X"), EDatabaseError);
  // Out-of-range values are corrected without an error: the timeout rises from 10 to 60 and the
  // ping interval from 5 to 30, while 150 progress steps read back as 20.
  other.SetRemoteTimeout(10);
  other.SetRemotePingInterval(5);
  other.SetProgressSteps(150);
  EXPECT_EQ(other.RemoteTimeout(), 60);
  EXPECT_EQ(other.RemotePingInterval(), 30);
  EXPECT_EQ(other.ProgressSteps(), 20);
  other.Close();

  platform::TComponent form;
  // The form owns the session, so the plain pointer must not be deleted here and is valid as long
  // as the form.
  auto* automatic = form.Own(std::make_unique<TQORVANSession>(&form));
  automatic->SetName("Session1");
  automatic->SetAutoSessionName(true);
  // The number depends on what is already taken, so both 1 and 0 pass: Session1_1 gives 0 and
  // expects _1, another name gives -1 and expects _0.
  int number = automatic->SessionName() == "Session1_1" ? 0 : -1;
  EXPECT_EQ(automatic->SessionName(), "Session1_" + std::to_string(number + 1));
  // A session that names itself refuses a name from outside.
  EXPECT_THROW(automatic->SetSessionName("Y"), EDatabaseError);

  TQORVANSession remote;
  remote.SetSessionName("Remota");
  remote.SetSessionType(TSessionType::stRemote);
  // The remote session is given nothing about its server, so the open has to fail with this code
  // and leave the session inactive.
  try {
    remote.Open();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11280);
  }
  EXPECT_FALSE(remote.Active());
}

// A released number is given out again before the counting goes on: b is free between a and c, and
// the next request returns it.
TEST_F(EngineComponent, AutomaticSessionNumbersAreReused) {
  TQORVANEngineInstance& engine = EngineInstance();
  int a = engine.AcquireSessionNumber(), b = engine.AcquireSessionNumber(), c = engine.AcquireSessionNumber();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  engine.ReleaseSessionNumber(b);
  EXPECT_EQ(engine.AcquireSessionNumber(), b);
  // All three are returned, so the numbers of later tests are not shifted.
  for (int n : {a, b, c})
    engine.ReleaseSessionNumber(n);
}

TEST_F(EngineComponent, TemporaryDatabasesAreCountedAndFreedByTheLastUser) {
  TQORVANSession& session = DefaultSession();
  // With KeepConnections off, the last CloseDatabase frees a temporary database; with it on, the
  // database would stay in the session unused.
  session.KeepConnections = false;
  std::string path = dir.Path().string() + "/";
  // Counts are compared with this starting value, because the session already holds the fixture's
  // databases.
  int before = session.DatabaseCount();
  TQORVANDatabase& first = session.OpenDatabase(path);
  // The same path gives the same object and adds a user: two opens make RefCount 2.
  TQORVANDatabase& second = session.OpenDatabase(path);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.RefCount(), 2);
  EXPECT_TRUE(first.Temporary());
  // The directory is stored with backslashes and without the closing separator, so the expected
  // text is converted the same way.
  std::string stored = dir.Path().string();
  std::replace(stored.begin(), stored.end(), '/', '\\');
  EXPECT_EQ(first.Directory(), stored);
  // The first close only lowers the count from 2 to 1, so the database stays connected. After the
  // second the reference first is no longer valid and must not be used.
  session.CloseDatabase(first);
  EXPECT_TRUE(first.Connected());
  EXPECT_EQ(session.DatabaseCount(), before + 1);
  session.CloseDatabase(first);
  EXPECT_EQ(session.DatabaseCount(), before);
  session.KeepConnections = true;

  // Naming a database after an unused temporary one frees only that one.
  session.KeepConnections = true;
  // Opened and closed again under KeepConnections, this one remains in the session without a user.
  TQORVANDatabase& unused = session.OpenDatabase(path);
  session.CloseDatabase(unused);
  // The same folder written another way is a different name, so it makes a second temporary
  // database, and this one is in use.
  TQORVANDatabase& kept = session.OpenDatabase(dir.Path().string() + "/./");
  int withTemporaries = session.DatabaseCount();
  {
    TQORVANDatabase named;
    named.SetTemporary(true);
    // Taking the name of the unused temporary database frees that one: minus one and plus one
    // leaves the count equal. The one still in use must survive, although it points to the same
    // folder.
    named.SetDatabaseName(path);
    EXPECT_EQ(session.DatabaseCount(), withTemporaries); // one freed, this one added
    std::string keptName = dir.Path().string() + "/./";
    std::replace(keptName.begin(), keptName.end(), '/', '\\');
    EXPECT_EQ(session.FindDatabase(keptName), &kept);
  }
  // Closing under KeepConnections only ends the use; DropConnections then frees what is left.
  session.CloseDatabase(kept);
  session.DropConnections();

  // Database naming.
  TQORVANDatabase twin;
  // Names must be unique in the session regardless of case, and a text that looks like a path is
  // no name.
  EXPECT_THROW(twin.SetDatabaseName("DB"), EDatabaseError);
  EXPECT_THROW(twin.SetDatabaseName("c:\\pasta"), EDatabaseError);
  twin.SetDirectory("/tmp/x/");
  // Slashes become backslashes and the last one goes, but for the root below that one character is
  // the whole path and stays.
  EXPECT_EQ(twin.Directory(), "\\tmp\\x");
  TQORVANDatabase root;
  root.SetDirectory("/");
  EXPECT_EQ(root.Directory(), "\\");
  // The fixture's database is open, and its directory is fixed while it is.
  EXPECT_THROW(database->SetDirectory("/other"), EDatabaseError);
}

// The hooks are tried first on BuildWordList directly and then through a real table with a
// full-text index.
TEST_F(EngineComponent, WordListsFollowTheTextHooksAndTheDefaults) {
  TQORVANEngineInstance& engine = EngineInstance();
  std::vector<std::string> stopWords;
  std::string space, include;
  engine.GetDefaultTextIndexParams(stopWords, space, include);
  ASSERT_EQ(stopWords.size(), 22u);
  EXPECT_EQ(stopWords.front(), "A");
  EXPECT_EQ(stopWords.back(), "WILL");
  // Compares the list of separators from its 32nd character on; the first 31 are skipped.
  EXPECT_EQ(space.substr(31), " *+,-./:;<=>\\`");
  EXPECT_EQ(include.substr(0, 11), "0123456789A");

  // Returns each word with the number the engine put beside it, so one comparison covers both.
  auto words = [&](const std::string& text, bool occurrences) {
    TQORVANStringList list;
    engine.BuildWordList("estoque", "Obs", text, list, space, include, occurrences, false);
    std::vector<std::pair<std::string, intptr_t>> result;
    for (int i = 0; i < list.Count(); ++i)
      result.emplace_back(FromCore(list[i]), list.Objects(i));
    return result;
  };
  using Words = std::vector<std::pair<std::string, intptr_t>>;
  EXPECT_EQ(words("papel sulfite, papel", true), (Words{{"papel", 2}, {"sulfite", 1}}));
  // Without occurrences the number is where the word first starts: papel at 0, and sulfite at 6,
  // after five letters and a space. The second papel at 15 adds nothing.
  EXPECT_EQ(words("papel sulfite, papel", false), (Words{{"papel", 0}, {"sulfite", 6}}));

  // The token filter decides word by word; setting its include to false keeps the word off the
  // list. That parameter hides the outer string of the same name.
  engine.SetOnTextIndexTokenFilter([](TQORVANEngine&, const std::string&, const std::string&,
                                      const std::string& token,
                                      bool& include) { include = token != "papel"; });
  EXPECT_EQ(words("papel sulfite", true), (Words{{"sulfite", 1}}));

  // The text filter sees what a record gives the full-text index and may replace it.
  std::vector<std::string> seen;
  engine.SetOnTextIndexFilter(
      [&](TQORVANEngine&, const std::string& table, const std::string& field, std::string& text) {
        seen.push_back(table + "." + field + ":" + text);
        // The added word shows that a handler may change the text it is given; the value stored in
        // the field is not checked here.
        text += " açúcar";
      });
  auto table = MakeTable("textos");
  table->FieldDefs().Add("Obs", platform::ftMemo);
  TQORVANTable::TCreateOptions options;
  // The filter is called for fields in the full-text index, so Obs has to be listed here.
  options.TextIndexFields = "Obs";
  table->CreateTable(options);
  table->Open();
  table->Append();
  table->FieldByName("Obs").SetAsString("papel sulfite");
  table->Post();
  table->Close();
  // One record with one indexed field makes one call; the name of the table stands before the
  // field, hence a search and not an equality.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("Obs:papel sulfite"), std::string::npos);
  // Cleared events leave the text as it is.
  engine.SetOnTextIndexFilter(nullptr);
  engine.SetOnTextIndexTokenFilter(nullptr);
  EXPECT_EQ(words("papel", true), (Words{{"papel", 1}}));

  EXPECT_TRUE(engine.IsValidLocale(0));
  // A locale that is not known answers false, without an error.
  EXPECT_FALSE(engine.IsValidLocale(-7));
  EXPECT_FALSE(engine.IsValidLocaleConstant("nenhum"));
  auto locales = engine.GetLocaleNames();
  ASSERT_FALSE(locales.empty());
  EXPECT_TRUE(engine.IsValidLocaleConstant(locales.back().first));
  EXPECT_EQ(engine.ConvertLocaleConstantToID(locales.back().first), locales.back().second);
  EXPECT_EQ(engine.ConvertIDToLocaleConstant(locales.back().second), locales.back().first);
}

// A pair of hooks with its own stored form shows that blobs really pass through them in both
// directions.
TEST_F(EngineComponent, CompressionEventsCarryTheStoredBlobs) {
  TQORVANEngineInstance& engine = EngineInstance();
  int compressed = 0, decompressed = 0;
  // A stored form of our own making: a marker and the bytes unchanged.
  engine.SetOnCompress([&](TQORVANEngine&, const uint8_t* in, size_t inBytes, uint8_t level) {
    ++compressed;
    EXPECT_EQ(level, 6);
    std::vector<uint8_t> out{'Q', 'Z'};
    out.insert(out.end(), in, in + inBytes);
    return out;
  });
  engine.SetOnDecompress([&](TQORVANEngine&, const uint8_t* in, size_t inBytes) {
    ++decompressed;
    // Rejects bytes without the marker, so a blob that had not come from the compress hook would
    // fail the test.
    if (inBytes < 2 || in[0] != 'Q' || in[1] != 'Z')
      throw std::runtime_error("not ours");
    return std::vector<uint8_t>(in + 2, in + inBytes);
  });
  auto table = MakeTable("notas");
  table->TableFieldDefs().Add("ID", platform::ftInteger);
  table->TableFieldDefs().Add("Obs", platform::ftMemo, 0, false, "", "", "", "", TFieldCharCase::fcNoChange,
                              6);
  table->CreateTable();
  table->Open();
  // A long text, so the memo has a blob worth compressing.
  const std::string text(5000, 'x');
  table->Append();
  table->FieldByName("ID").SetAsInteger(1);
  table->FieldByName("Obs").SetAsString(text);
  table->Post();
  table->Close();
  // Closed and opened again, so the text is read back from the stored table.
  table->Open();
  EXPECT_EQ(table->FieldByName("Obs").AsString(), text);
  EXPECT_GT(compressed, 0);
  EXPECT_GT(decompressed, 0);
  table->Close();

  // Without the events the engine's own inflation cannot read our stored form.
  engine.SetOnCompress(nullptr);
  engine.SetOnDecompress(nullptr);
  table->Open();
  // The table itself still opens; the error comes only when the blob is read, because the marker
  // and plain bytes are no form the engine can inflate.
  EXPECT_THROW(table->FieldByName("Obs").AsString(), EQORVANEngineError);
  table->Close();
}

// The session and database components on a local and on a remote session. The engine-wide settings
// and hooks above stay local: on a remote session they are the server's engine's.
using SessionAndDatabase = SessionKindsTest;
QORVAN_ON_BOTH_SESSION_KINDS(SessionAndDatabase);

// A database may name a session that does not exist yet. It stays in the default session until a
// dataset with the same session and database names is opened.
TEST_P(SessionAndDatabase, DatabaseNamedForALaterSessionJoinsItWhenADataSetUsesIt) {
  CreateEstoque();
  TQORVANDatabase waiting;
  waiting.SetDatabaseName("loja");
  MakeCaseKind(waiting);
  waiting.SetSessionName("Filial"); // no such session yet: it waits in the default session
  EXPECT_EQ(waiting.Session(), &DefaultSession());
  TQORVANSession filial;
  // Naming the session does not move the database; that happens when the table below is opened.
  filial.SetSessionName("Filial");
  MakeCaseKind(filial);
  TQORVANTable table;
  table.SetSessionName("Filial");
  table.SetDatabaseName("loja");
  table.SetTableName("estoque");
  // Resolving its database is what makes the table bring the waiting one over to filial.
  table.Open();
  EXPECT_EQ(waiting.Session(), &filial);
  EXPECT_EQ(table.Database(), &waiting);
  EXPECT_EQ(filial.FindDatabase("LOJA"), &waiting);
  // The database has left the default session, so it is not registered in both.
  EXPECT_EQ(DefaultSession().FindDatabase("loja"), nullptr);
  EXPECT_EQ(filial.GetDatabaseNames(), std::vector<std::string>{"loja"});
  EXPECT_THAT(filial.GetTableNames("loja"), ::testing::Contains("estoque"));
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();
}

// Follows one database through refused calls, a rollback, a commit and a disconnect, and must
// behave the same on both kinds of session.
TEST_P(SessionAndDatabase, TransactionsExecuteAndDisconnectAlike) {
  CreateEstoque();
  std::vector<std::string> events;
  // Each handler notes whether a transaction is active while it runs, which fixes the moment of
  // the event.
  database->OnStartTransaction = [&](TQORVANDatabase&) {
    events.push_back(std::string("start ") + (database->InTransaction() ? "in" : "out"));
  };
  database->OnCommit = [&](TQORVANDatabase&) {
    events.push_back(std::string("commit ") + (database->InTransaction() ? "in" : "out"));
  };
  database->OnRollback = [&](TQORVANDatabase&) {
    events.push_back(std::string("rollback ") + (database->InTransaction() ? "in" : "out"));
  };
  // Gives the text of the exception, or "no error", so a refused call can be compared in one line.
  auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { database->Commit(); }), "Database 'db' has no active transaction");
  EXPECT_EQ(message([&] { database->Rollback(); }), "Database 'db' has no active transaction");

  // Another session on the folder sees the rows only once they are committed.
  TQORVANSession other;
  other.SetSessionName("Outra");
  TQORVANDatabase otherDb(&other);
  otherDb.SetDatabaseName("db2");
  otherDb.SetDirectory(dir.Path().string());
  TQORVANTable seen;
  seen.SetSessionName("Outra");
  seen.SetDatabaseName("db2");
  seen.SetTableName("estoque");
  seen.SetIndexName("PorCodigo");

  database->StartTransaction();
  EXPECT_TRUE(database->InTransaction());
  // Transactions do not nest, and the refused second start leaves the first one running.
  EXPECT_EQ(message([&] { database->StartTransaction(); }),
            "Database 'db' already has an active transaction");
  EXPECT_EQ(database->Execute("INSERT INTO estoque (Codigo, Qtde) VALUES ('A', 1)"), 1);
  database->Rollback();
  EXPECT_FALSE(database->InTransaction());
  seen.Open();
  EXPECT_EQ(seen.RecordCount(), 0);
  // Closed and opened again later, so the second look reads the records after the commit.
  seen.Close();

  database->StartTransaction();
  EXPECT_EQ(database->Execute("INSERT INTO estoque (Codigo, Qtde) VALUES ('A', 1)"), 1);
  EXPECT_EQ(database->Execute("INSERT INTO estoque (Codigo, Qtde) VALUES ('B', 2)"), 1);
  // A caller's query runs the text and stays closed after a statement without rows.
  auto query = MakeQuery("SELECT * FROM estoque");
  // The given query takes over the new text in place of its SELECT and runs it. Two records are
  // changed, from 1 and 2 to 11 and 12.
  EXPECT_EQ(database->Execute("UPDATE estoque SET Qtde = Qtde + 10", nullptr, query.get()), 2);
  EXPECT_FALSE(query->Active());
  database->Commit();
  // Start fires before the transaction is active, commit and rollback after it has ended, so all
  // read "out". The refused calls at the beginning and the second start left no event.
  EXPECT_EQ(events, (std::vector<std::string>{"start out", "rollback out", "start out", "commit out"}));
  seen.Open();
  EXPECT_EQ(Walk(seen), (Rows{{"A", 11}, {"B", 12}}));

  // A parameterised statement, then a disconnect closes the datasets of the database.
  TQORVANParams params;
  params.CreateParam(platform::ftString, "c").SetAsString("B");
  EXPECT_EQ(database->Execute("DELETE FROM estoque WHERE Codigo = :c", &params), 1);
  auto table = MakeTable();
  table->Open();
  // Only the table counts: the query stayed closed, and the other session's table belongs to
  // another database.
  EXPECT_EQ(database->DataSetCount(), 1);
  database->Close();
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(database->DataSetCount(), 0);
  // Opening a dataset connects its closed database again, and the committed row A is still there.
  table->Open();
  EXPECT_TRUE(database->Connected());
  EXPECT_EQ(Codes(*table), std::vector<std::string>{"A"});
}

// A toy cipher shows that key set-up, blocks and resets go through the hooks, and that they cannot
// be swapped under an active engine.
TEST_F(EngineComponent, CipherEventsEncryptTheTablesWhileSet) {
  TQORVANEngineInstance& engine = EngineInstance();
  // The cipher hooks can only be set while the engine is off.
  engine.SetActive(false);
  struct XorKey : TCryptoData {
    uint8_t mask = 0;
  };
  int blocks = 0, resets = 0;
  // Folds the whole key into one byte by exclusive or; the result is the key data the block hooks
  // get back.
  engine.SetOnCryptoInit([](TQORVANEngine&, const uint8_t* key, size_t keyLength) {
    auto data = std::make_unique<XorKey>();
    for (size_t i = 0; i < keyLength; ++i)
      data->mask ^= key[i];
    // Keeps the mask from being zero, which would leave every block unchanged and let the later
    // check on unreadable data fail.
    data->mask |= 1;
    return std::unique_ptr<TCryptoData>(std::move(data));
  });
  // One function serves both directions, because applying the same mask twice restores the bytes.
  // A block is 8 bytes.
  auto xorBlock = [&](TQORVANEngine&, TCryptoData& data, uint8_t* block) {
    ++blocks;
    for (int i = 0; i < 8; ++i)
      block[i] ^= static_cast<XorKey&>(data).mask;
  };
  engine.SetOnEncryptBlock(xorBlock);
  engine.SetOnDecryptBlock(xorBlock);
  engine.SetOnCryptoReset([&](TQORVANEngine&, TCryptoData&) { ++resets; });

  auto table = MakeTable("cofre");
  table->FieldDefs().Add("A", platform::ftInteger);
  TQORVANTable::TCreateOptions options;
  options.Encrypted = true;
  options.Password = "segredo";
  table->CreateTable(options);
  table->Open();
  table->Append();
  table->FieldByName("A").SetAsInteger(7);
  table->Post();
  table->Close();
  table->Open();
  // Read after closing and reopening, so the value has been through encryption and decryption.
  EXPECT_EQ(table->FieldByName("A").AsInteger(), 7);
  table->Close();
  EXPECT_GT(blocks, 0);
  EXPECT_GT(resets, 0);

  // While the engine runs it holds key data of this cipher: the cipher events refuse to change.
  ASSERT_TRUE(engine.Active());
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"init", [&] { engine.SetOnCryptoInit(nullptr); }},
      {"encrypt", [&] { engine.SetOnEncryptBlock(nullptr); }},
      {"decrypt", [&] { engine.SetOnDecryptBlock(nullptr); }},
      {"reset", [&] { engine.SetOnCryptoReset(nullptr); }}};
  // Each of the four setters has to refuse by itself; one that accepts is reported by name and the
  // loop goes on.
  for (const auto& [name, change] : changes) {
    try {
      change();
      ADD_FAILURE() << name << " changed while the engine was active";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Cannot perform this operation when the engine is active") << name;
    }
  }
  // Reading once more proves that the refused changes left the hooks in place.
  table->Open();
  EXPECT_EQ(table->FieldByName("A").AsInteger(), 7) << "the cipher in use stayed";
  table->Close();

  // The engine's own cipher cannot read what ours wrote (hooks change while the engine is off, so no
  // key data of the old cipher is left).
  engine.SetActive(false);
  engine.SetOnCryptoInit(nullptr);
  engine.SetOnEncryptBlock(nullptr);
  engine.SetOnDecryptBlock(nullptr);
  engine.SetOnCryptoReset(nullptr);
  DefaultSession().SetActive(true);
  // The password is handed over beforehand, so the open fails on what the other cipher wrote and
  // not for want of a password.
  DefaultSession().AddPassword("segredo");
  EXPECT_THROW(table->Open(), EQORVANEngineError);
  EXPECT_FALSE(table->Active());
  // Passwords stay with the shared default session unless they are removed.
  DefaultSession().RemoveAllPasswords();
}

} // namespace engine_components_test
} // namespace qorvan::test

namespace qorvan::test {
namespace engine_components_test {

// A module freed after the engine (the application's data module outliving Finalize) frees its
// session, automatic name and open database included, without reaching the engine that is gone.
TEST(EngineLifetime, ComponentsFreedAfterFinalizeDoNotReachTheEngine) {
  TempDir dir;
  // Called directly and not by a fixture, because the test itself decides when the engine ends.
  Initialize();
  {
    platform::TComponent owner;
    // Held by unique pointers, so the test can free each component at a chosen moment after
    // Finalize.
    auto session = std::make_unique<TQORVANSession>(&owner);
    session->SetName("Tardia");
    session->SetAutoSessionName(true);
    session->Open();
    auto database = std::make_unique<TQORVANDatabase>(&owner);
    database->SetDatabaseName("tardia");
    // The automatic name carries a number, so it is read from the session and not written out.
    database->SetSessionName(session->SessionName());
    database->SetDirectory(dir.Path().string());
    database->Open();
    // Ends the engine while both components still exist; they must be closed by it, and their
    // destructors run only afterwards.
    Finalize();
    EXPECT_FALSE(database->Connected());
    EXPECT_FALSE(session->Active());
    // The database goes before the session it belongs to, both without an engine behind them.
    database.reset();
    session.reset();
  }
  // The engine starts again and numbers sessions from the start.
  Initialize();
  TQORVANSession again;
  again.SetName("Tardia");
  again.SetAutoSessionName(true);
  // The number is 1 again: the earlier session's number does not carry over into the new engine.
  EXPECT_EQ(again.SessionName(), "Tardia_1");
}

} // namespace engine_components_test
} // namespace qorvan::test
