// The engine component as a database server: its events in the order the server raises them, the
// administration of its own server, and a start that fails.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/server/event_scheduler.h"
#include "engine/server/server_pass_through.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/server_engine_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace qorvan::test {
namespace engine_server_mode_test {

// Runs the engine component as a database server inside the test process and checks it from both
// sides. Each test sets the component's event handlers first, then activates it, because
// activation already raises events; users, procedures and schedules are added afterwards, since
// administration needs an active server. Clients connect to that server, and what the handlers see
// is collected through Note or in the test's own vectors under the same lock. The later tests
// cover administration through a remote session, scheduled runs, an engine in client mode, a
// failed start and a local database.
class EngineServerMode : public ServerEngineTest {
protected:
  // Handlers call this while the test may be reading, so the append is made under the lock.
  void Note(const std::string& event) {
    std::lock_guard guard(FLock);
    FEvents.push_back(event);
  }
  // Returns a copy made under the lock, so a caller can compare it or take its size while handlers
  // go on appending.
  std::vector<std::string> Events() {
    std::lock_guard guard(FLock);
    return FEvents;
  }

  // Guards FEvents and also the log vectors local to two of the tests. It is not recursive, so a
  // handler that holds it must not call Note.
  std::mutex FLock;
  std::vector<std::string> FEvents;
};

// Follows one client from connect to logout. The user data set at connect must be the same object
// the login and logout handlers receive.
TEST_F(EngineServerMode, TheServerEventsComeInTheOrderTheServerRaisesThem) {
  TQORVANEngineInstance& engine = EngineInstance();
  engine.OnServerStart = [&] { Note("start"); };
  engine.OnServerStop = [&] { Note("stop"); };
  engine.OnServerConnect = [&](TQORVANEngine&, bool encrypted, const std::string& address,
                               TServerUserData& userData) {
    userData = std::make_shared<std::string>("client data");
    Note("connect " + address + (encrypted ? " enciphered" : " plain"));
  };
  engine.OnServerLogin = [&](TQORVANEngine&, const std::string& user, const TServerUserData& userData) {
    // The cast is unchecked, so its type must match the std::string stored by the connect handler.
    Note("login " + user + " " + *std::static_pointer_cast<std::string>(userData));
  };
  engine.OnServerLogout = [&](TQORVANEngine&, TServerUserData& userData) {
    // Notes whether data is present before the reset below; the other way round it would always
    // say "without".
    Note(std::string("logout ") + (userData ? "with" : "without") + " client data");
    userData.reset();
  };
  std::vector<TDataLogRecord> ring;
  engine.OnServerLogEvent = [&](TQORVANEngine&, const TDataLogRecord& record) {
    std::lock_guard guard(FLock);
    ring.push_back(record);
  };
  engine.OnServerLogCount = [&](TQORVANEngine&, int32_t& count) {
    count = static_cast<int32_t>(ring.size());
  };
  // Record numbers count from 1, so number 1 is ring[0]. A number outside 1 to ring.size() leaves
  // the record as it was passed in.
  engine.OnServerLogRecord = [&](TQORVANEngine&, int32_t number, TDataLogRecord& record) {
    if (number >= 1 && number <= static_cast<int32_t>(ring.size()))
      record = ring[static_cast<size_t>(number - 1)];
  };

  engine.SetActive(true);
  ASSERT_TRUE(engine.Active());
  engine.AddServerUser("anna", "anna-pw", "", false, 5);
  Client("anna", "anna-pw").Close();
  // Closing the client does not mean the server has raised its logout yet. This polls up to 500
  // times at 10 ms, about 5 seconds, for start, connect, login and logout, so that the stop below
  // cannot overtake them.
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i) {
      if (Events().size() >= 4)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }());
  // The stop event must have been raised by the time this returns, as the list is compared at once
  // with "stop" as its fifth entry.
  engine.SetActive(false);
  EXPECT_EQ(Events(), (std::vector<std::string>{"start", "connect 127.0.0.1 plain", "login anna client data",
                                                "logout with client data", "stop"}));

  // The log went through the component's events, in order, and reads back through the forwarders.
  ASSERT_GE(ring.size(), 3u);
  std::vector<std::string> texts;
  for (const TDataLogRecord& record : ring)
    texts.push_back(record.Text);
  // Gives the index of the first exact match, or texts.size() when the text is absent.
  auto at = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) - texts.begin();
  };
  EXPECT_LT(at("Connection accepted"), at("Login"));
  EXPECT_LT(at("Login"), at("Logout"));
  // Needed because a missing "Logout" would yield texts.size() and still pass the comparison
  // above.
  EXPECT_LT(static_cast<size_t>(at("Logout")), texts.size());
  // The password must not appear in any log text, not even as part of a longer one.
  for (const std::string& text : texts)
    EXPECT_EQ(text.find("anna-pw"), std::string::npos);
}

// Each setting is written through the component and read back, with names in different case or
// with accents to show how they are matched and kept.
TEST_F(EngineServerMode, TheEngineAdministersItsOwnServer) {
  TQORVANEngineInstance& engine = EngineInstance();
  // The stale entry shows that a call refused on an inactive engine leaves the caller's list
  // untouched.
  std::vector<std::string> list{"stale"};
  EXPECT_THROW(engine.GetServerUserNames(list), platform::EDatabaseError);
  EXPECT_EQ(list, std::vector<std::string>{"stale"});
  engine.SetActive(true);

  engine.AddServerUser("José", "pw-1", "Almoxarife", false, 3);
  engine.GetServerUserNames(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "José"), list.end());
  // The outputs start with values that differ from the expected ones, so a call that left them
  // unset would fail the checks. The password comes back empty, not as stored.
  std::string password = "x", description;
  bool administrator = true;
  uint16_t maxConnections = 0;
  // The lookup ignores case: the name was added with a capital J.
  engine.GetServerUser("josé", password, description, administrator, maxConnections);
  EXPECT_EQ(password, "");
  EXPECT_EQ(description, "Almoxarife");
  EXPECT_FALSE(administrator);
  EXPECT_EQ(maxConnections, 3);
  // An empty password means no change, so the login with the old one still succeeds.
  engine.ModifyServerUserPassword("José", "");
  EXPECT_TRUE(Client("José", "pw-1").Active());
  engine.ModifyServerUserPassword("José", "pw-2");
  EXPECT_TRUE(Client("José", "pw-2").Active());

  engine.AddServerDatabase("Estoque", "Tabelas", FDir.File("estoque"));
  // Rights are a bit mask, one bit for each right, shifted by its enumerator. The pattern is
  // stored as "J*" and found as "j*".
  engine.AddServerDatabaseUser("Estoque", "J*", (1 << drRead) | (1 << drUpdate));
  int32_t rights = 0;
  engine.GetServerDatabaseUser("Estoque", "j*", rights);
  EXPECT_EQ(rights, (1 << drRead) | (1 << drUpdate));
  engine.AddServerProcedure("Recalcula", "");
  engine.AddServerProcedureUser("Recalcula", "*", 1 << prExecute);
  engine.GetServerProcedureUser("Recalcula", "*", rights);
  // The mask 1 << prExecute equals 1, so execute is bit 0.
  EXPECT_EQ(rights, 1);

  // Day of month and day of week count from 0 here and from 1 in the configuration.
  TServerEventSettings event;
  event.Description = "Cópia";
  event.RunType = rtMonthly;
  event.DayOfMonth = 31; // the first given weekday of the month
  event.DayOfWeek = 1;   // Monday
  // The component adds one to both day fields on the way in: 31 is stored as 32 and 1 as 2.
  // Reading back through the component takes the one off again.
  engine.AddServerEvent("Mensal", event);
  TConfigEventValues core;
  TDateTime lastRun = -1;
  // Reads the configuration behind the component, which is the only way here to see the stored
  // numbers without the conversion.
  GetServerEvent(DataEngine(), "Mensal", core, lastRun);
  EXPECT_EQ(core.DayOfMonth, 32);
  EXPECT_EQ(core.DayOfWeek, 2);
  TServerEventSettings read;
  engine.GetServerEvent("Mensal", read, lastRun);
  EXPECT_EQ(read.DayOfMonth, 31);
  EXPECT_EQ(read.DayOfWeek, 1);
  EXPECT_EQ(read.Description, "Cópia");
  // An event that has never run reports 0, which replaces the earlier -1.
  EXPECT_EQ(lastRun, 0);

  TServerConfigSettings config;
  // The current settings are read first, so that the modify call hands back the other fields
  // unchanged.
  engine.GetServerConfig(config);
  config.ConnectTimeout = 30;
  config.BlockedAddresses = {"10.1.*"};
  engine.ModifyServerConfig(config);
  TServerConfigSettings stored;
  engine.GetServerConfig(stored);
  // The 30 written above reads back as 60, so callers cannot rely on getting the very timeout they
  // set.
  EXPECT_EQ(stored.ConnectTimeout, 60);
  EXPECT_EQ(stored.BlockedAddresses, std::vector<std::string>{"10.1.*"});

  // Pairs an operation with the engine error code it must raise. The lambdas capture this test's
  // locals by reference, so the table must not outlive them.
  struct Case {
    const char* Name;
    std::function<void()> Operation;
    uint16_t Code;
  };
  // "mensal" collides with "Mensal" because event names are compared without case, and "memory" is
  // refused as a database name.
  const Case cases[] = {
      {"blank user", [&] { engine.AddServerUser("", "p", "", false, 1); }, QORVAN_REMOTEINVUSER},
      {"in-memory name", [&] { engine.AddServerDatabase("memory", "", ""); }, QORVAN_REMOTEINVDB},
      {"pattern of an unknown database", [&] { engine.GetServerDatabaseUser("Nada", "x", rights); },
       QORVAN_REMOTENODB},
      {"unknown pattern", [&] { engine.DeleteServerDatabaseUser("Estoque", "x"); }, QORVAN_REMOTENODBUSER},
      {"unknown procedure", [&] { engine.DeleteServerProcedure("Nada"); }, QORVAN_REMOTENOPROC},
      {"event exists", [&] { engine.AddServerEvent("mensal", event); }, QORVAN_REMOTEDUPEVENT},
  };
  // Only engine errors are caught, so another exception type would leave the loop and fail the
  // test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Operation();
      ADD_FAILURE() << "no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), c.Code);
    }
  }

  // Server control: sessions counted and removed, the main listener stopped and started again.
  Client("José", "pw-2");
  // Three Client calls in this test each left a session: one with the first password and two with
  // the second.
  EXPECT_EQ(engine.GetServerSessionCount(), 3);
  TServerSessionInfo info;
  // Sessions are addressed by position from 1, so 3 is the newest. Removal takes the session ID
  // instead, which is why it is read from the info here.
  ASSERT_TRUE(engine.GetServerSessionInfo(3, info));
  const int32_t clientID = info.SessionID;
  EXPECT_EQ(info.UserName, "José");
  EXPECT_TRUE(engine.RemoveServerSession(clientID));
  // A repeated removal finds nothing and returns false rather than raising an error.
  EXPECT_FALSE(engine.RemoveServerSession(clientID));
  EXPECT_EQ(engine.GetServerSessionCount(), 2);
  engine.StopMainServer();
  // -1 marks a stopped main listener; a restarted one may still report 0, hence the "at least 0"
  // below.
  EXPECT_EQ(engine.GetServerUpTime(), -1);
  engine.StartMainServer();
  EXPECT_GE(engine.GetServerUpTime(), 0);
  EXPECT_EQ(engine.GetServerMemoryUsage(), 0);
}

// Repeats the administration over the network, from a session component logged in as an
// administrator.
TEST_F(EngineServerMode, ARemoteSessionComponentAdministersTheServer) {
  TQORVANEngineInstance& engine = EngineInstance();
  engine.SetActive(true);
  // The fourth argument makes the user an administrator.
  engine.AddServerUser("Chefe", "chefe-pw", "", true, 5);
  TQORVANSession admin;
  admin.SetSessionName("Admin1");
  admin.SetSessionType(TSessionType::stRemote);
  admin.SetRemoteEncryption(true);
  admin.SetRemoteAddress("127.0.0.1");
  // Administration goes to the server's admin port, which is asked for at run time.
  admin.SetRemotePort(Server().AdminPort());
  admin.SetRemoteUser("Chefe");
  admin.SetRemotePassword("chefe-pw");
  std::vector<std::string> list{"untouched"};
  // The session is configured but not open, so the call throws and the list keeps its content.
  EXPECT_THROW(admin.GetRemoteUserNames(list), platform::EDatabaseError);
  EXPECT_EQ(list, std::vector<std::string>{"untouched"});
  admin.Open();

  admin.AddRemoteUser("Ana Lúcia", "ana-pw", "Compras", false, 2);
  admin.GetRemoteUserNames(list);
  EXPECT_NE(std::find(list.begin(), list.end(), "Ana Lúcia"), list.end());
  std::string password = "x", description;
  bool administrator = true;
  uint16_t maxConnections = 0;
  admin.GetRemoteUser("ana lúcia", password, description, administrator, maxConnections);
  EXPECT_EQ(password, "");
  EXPECT_EQ(description, "Compras");
  EXPECT_EQ(maxConnections, 2);

  TServerEventSettings event;
  event.Description = "Relatório";
  event.RunType = rtWeekly;
  event.DayOfMonth = 0;
  event.DayOfWeek = 6; // Saturday
  // The remote path converts the days in the same way: 0 is stored as 1 and 6 as 7.
  admin.AddRemoteEvent("Semanal", event);
  TConfigEventValues core;
  TDateTime lastRun = -1;
  GetServerEvent(DataEngine(), "Semanal", core, lastRun);
  EXPECT_EQ(core.DayOfMonth, 1);
  EXPECT_EQ(core.DayOfWeek, 7);
  TServerEventSettings read;
  admin.GetRemoteEvent("Semanal", read, lastRun);
  EXPECT_EQ(read.DayOfWeek, 6);
  EXPECT_EQ(read.Description, "Relatório");

  TServerConfigSettings config;
  // The stale entry must be gone after the call, which proves that the list is replaced and not
  // appended to.
  config.AuthorizedAddresses = {"stale"};
  admin.GetRemoteConfig(config);
  EXPECT_EQ(config.AuthorizedAddresses, std::vector<std::string>{"*"});
  EXPECT_EQ(admin.GetRemoteServerName(), "DBSRVR");
  EXPECT_EQ(admin.GetRemoteAdminPort(), Server().AdminPort());
  EXPECT_EQ(admin.GetRemoteEngineVersion(), "4.43 Build 1");

  Client("Ana Lúcia", "ana-pw");
  TServerSessionInfo info;
  info.UserName = "untouched";
  // The administrator's own session is not counted: with one client connected, position 2 does not
  // exist and info stays unchanged.
  EXPECT_FALSE(admin.GetRemoteSessionInfo(2, info));
  EXPECT_EQ(info.UserName, "untouched");
  ASSERT_TRUE(admin.GetRemoteSessionInfo(1, info));
  EXPECT_EQ(info.UserName, "Ana Lúcia");
  // Disconnecting ends the connection but keeps the session. The connected count drops to 0, yet
  // the session can still be removed, and only then does the session count reach 0.
  EXPECT_TRUE(admin.DisconnectRemoteSession(info.SessionID));
  EXPECT_EQ(admin.GetRemoteConnectedSessionCount(), 0);
  EXPECT_TRUE(admin.RemoveRemoteSession(info.SessionID));
  EXPECT_EQ(admin.GetRemoteSessionCount(), 0);
  // The server refuses this request with an error code instead of returning a size.
  try {
    admin.GetRemoteMainThreadCacheSize();
    ADD_FAILURE() << "served";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTEINVREQUEST);
  }
  admin.Close();
}

// Runs two events by hand through the scheduler. The handler's completed flag decides whether a
// last run time is recorded.
TEST_F(EngineServerMode, AScheduledEventRunsThroughTheComponentsEvent) {
  TQORVANEngineInstance& engine = EngineInstance();
  std::vector<std::string> log;
  engine.OnServerLogEvent = [&](TQORVANEngine&, const TDataLogRecord& record) {
    std::lock_guard guard(FLock);
    log.push_back(record.Text);
  };
  engine.OnServerScheduledEvent = [&](TQORVANEngine&, const std::string& eventName, bool& completed) {
    Note("run " + eventName);
    completed = eventName == "Cópia";
  };
  engine.SetActive(true);
  TServerEventSettings event;
  event.RunType = rtDaily;
  engine.AddServerEvent("Cópia", event);
  engine.AddServerEvent("Falha", event);
  ASSERT_TRUE(Server().Scheduler().RunScheduledEvent(ToCore("Cópia")));
  // Waiting after each start keeps the two runs in a fixed order for the comparison below.
  Server().Scheduler().WaitForRuns();
  ASSERT_TRUE(Server().Scheduler().RunScheduledEvent("Falha"));
  Server().Scheduler().WaitForRuns();
  EXPECT_EQ(Events(), (std::vector<std::string>{"run Cópia", "run Falha"}));
  TServerEventSettings read;
  TDateTime lastRun = 0;
  engine.GetServerEvent("Cópia", read, lastRun);
  EXPECT_GT(lastRun, 0);
  // lastRun still holds the positive time of the first event, so 0 here shows that the failed run
  // was read and left no time.
  engine.GetServerEvent("Falha", read, lastRun);
  EXPECT_EQ(lastRun, 0);
  engine.SetActive(false); // the events write into this test's own variables
  // Looks for parts of the texts. "did not complete" does not itself contain "completed", so each
  // outcome needs its own log line.
  for (const char* line : {"started", "completed", "did not complete"})
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [&](const std::string& text) { return text.find(line) != std::string::npos; }),
              log.end())
        << line;
}

// In client mode the server calls become harmless no-ops: the list is emptied, the counts are 0, a
// log record is all zero bytes, and a blank user name raises nothing, although server mode rejects
// it.
TEST_F(EngineServerMode, AClientEngineAdministersNothing) {
  TQORVANEngineInstance& engine = EngineInstance();
  engine.SetEngineType(TEngineType::etClient);
  engine.SetActive(true);
  std::vector<std::string> list{"stale"};
  engine.GetServerUserNames(list);
  EXPECT_TRUE(list.empty());
  EXPECT_NO_THROW(engine.AddServerUser("", "", "", false, 1));
  EXPECT_EQ(engine.GetServerSessionCount(), 0);
  EXPECT_EQ(engine.GetServerLogRecord(1).ToBytes(), (std::array<uint8_t, log_record::kSize>{}));
}

TEST_F(EngineServerMode, AServerThatCannotStartLeavesTheEngineInactive) {
  TListenSocket taken;
  // Port 0 lets the system pick a free port. The socket keeps it occupied, so the engine's own
  // listen on that port must fail.
  taken.Listen("127.0.0.1", 0);
  TQORVANEngineInstance& engine = EngineInstance();
  engine.SetServerMainPort(taken.LocalPort());
  bool started = false;
  engine.OnServerStart = [&] { started = true; };
  EXPECT_ANY_THROW(engine.SetActive(true));
  EXPECT_FALSE(engine.Active());
  EXPECT_FALSE(started);
  // A failed start must not leave a half-built server attached to the engine.
  EXPECT_EQ(EngineServer(DataEngine()), nullptr);
  // Inactive, the settings may change again, and the next start succeeds.
  engine.SetServerMainPort(0);
  engine.SetActive(true);
  EXPECT_TRUE(engine.Active());
  EXPECT_TRUE(started);
}

// The engine that serves remote clients can also open a local database in the same process.
TEST_F(EngineServerMode, ALocalSessionOfTheServerEngineCreatesTablesInItsFolder) {
  TQORVANEngineInstance& engine = EngineInstance();
  engine.SetActive(true);
  // Declared before the database and the query, so it is destroyed after them.
  TempDir folder;
  TQORVANDatabase database;
  database.SetDatabaseName("local");
  database.SetDirectory(folder.Path().string());
  database.Open();
  TQORVANQuery query;
  // The query finds the database by this name, not through a pointer, so both names must agree.
  query.SetDatabaseName("local");
  query.SQL().SetText("CREATE TABLE novo (A INTEGER)");
  query.ExecSQL();
  EXPECT_TRUE(std::filesystem::exists(folder.File("novo.dat")));
  query.SQL().SetText("INSERT INTO novo VALUES (7)");
  query.ExecSQL();
  query.SQL().SetText("SELECT A FROM novo");
  query.Open();
  EXPECT_EQ(query.FieldByName("A").AsInteger(), 7);
  query.Close();
}

} // namespace engine_server_mode_test
} // namespace qorvan::test
