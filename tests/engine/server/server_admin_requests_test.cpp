/*
 * Drives the remote administration calls against a real server process and checks the answers as a
 * client sees them. Each test gets a fresh server, logs an administrator in on the enciphered
 * administration port, and opens plain data connections to see that a change has taken effect. The
 * tests cover the round trip of the stored settings, a table of refused calls with their codes,
 * and the server's own state, sessions and log. A session's port and cipher are set before
 * Connect, and Connect comes before Login. At the end the clients are closed first, and the server
 * must then exit with status 0 on SIGTERM.
 */
#include "server_program.h"

#include "engine/core/remote_administration.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/engine_error.h"

#include <cmath>

namespace qorvan::test {
namespace server_admin_requests_test {

// The tests search the server's log for this text, so it must be a string that no ordinary log
// line would contain.
constexpr const char* kPassword = "adm-pw-7731";

// The real program with its administration listener, and an administrator logged in over it.
class AdminRequests : public ServerProgram {
protected:
  void SetUp() override {
    TConfiguration::SetFastPasswordHashes(true);
    WritePasswordFile(0600, std::string("admin_password=") + kPassword + "\n");
    FAdminListener = true;
    // The name and description are read back by the last test. The delay after a refused login is
    // set to 10 ms because the tests provoke such refusals on purpose.
    Start({"--name", "Almoxarifado", "--description", "Central stock host", "--limit",
           "login-refusal-delay-ms=10"});
    // If the server does not come up, its exit status and log are printed, as the child process's
    // own failure would not otherwise be seen here.
    ASSERT_TRUE(Listening()) << "exit " << FExit << "\n" << LogText();
  }

  void TearDown() override {
    CloseClients();
    // The signal goes out only while a server process is known, since kill with a pid of zero or
    // below would address a whole group of processes.
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      EXPECT_EQ(WaitExit(), 0);
    }
  }

  // Opens a new session on each call and leaves it open until CloseClients. The cipher is required
  // on this port: the refusal table shows that a Connect without it fails with
  // QORVAN_REMOTEENCRYPTREQ. A failed login leaves by exception, so a returned session is one
  // whose login did not raise.
  TDataSession& AdminClient(const std::string& user = "Admin", const std::string& password = kPassword) {
    TDataSession& session = Client(user, password);
    session.Port = FAdminPort;
    session.SetIsEncrypted(true);
    session.Remote().Connect();
    session.Remote().Login();
    return session;
  }

  // Keeps the port that Client has set and is unenciphered unless asked. Calls that carry a
  // password need the third argument to be true, as they are refused over a plain connection.
  TDataSession& DataClient(const std::string& user, const std::string& password, bool encrypted = false) {
    TDataSession& session = Client(user, password);
    session.SetIsEncrypted(encrypted);
    session.Remote().Connect();
    session.Remote().Login();
    return session;
  }
};

// The code an operation fails with; 0 when it succeeds.
template <typename F> uint16_t CodeOf(F operation) {
  // Catches engine errors alone, so any other exception passes through and fails the test under
  // its own name instead of being taken for a code.
  try {
    operation();
  } catch (const EQORVANEngineError& error) {
    return error.ErrorCode();
  }
  // An operation that was expected to fail but succeeds gives 0 and so fails the comparison with
  // its expected code.
  return 0;
}

std::vector<std::string> Names(TDataSession& session,
                               void (*list)(TDataSession&, std::vector<std::string>&)) {
  // The vector starts with an entry that no list contains. The comparisons in the tests hold only
  // if the call replaces the old contents instead of adding to them.
  std::vector<std::string> names{"stale"};
  list(session, names);
  return names;
}

// One administrator session makes all the changes, and the steps build on each other: the clerk
// made first is used for the logins and the pattern checks and is deleted at the very end.
TEST_F(AdminRequests, UsersDatabasesProceduresEventsAndSettingsMakeTheRoundTrip) {
  TDataSession& admin = AdminClient();

  // Users: the new user logs in on the data listener with its password, never reads it back, and an
  // empty password in a change keeps it.
  AddRemoteUser(admin, "clerk", TSecretText("clerk-pw-1"), "Stock clerk", false, 7);
  // Admin is there without having been added through these calls.
  EXPECT_EQ(Names(admin, GetRemoteUserNames), (std::vector<std::string>{"Admin", "clerk"}));
  // The four targets start with values other than the expected ones, so a call that left one of
  // them untouched would be noticed.
  TSecretText password("not touched");
  std::string description;
  bool administrator = true;
  uint16_t maxConnections = 0;
  // The name is given in another case on purpose: lookups ignore it.
  GetRemoteUser(admin, "CLERK", password, description, administrator, maxConnections);
  EXPECT_TRUE(password.IsEmpty());
  EXPECT_EQ(description, "Stock clerk");
  EXPECT_FALSE(administrator);
  EXPECT_EQ(maxConnections, 7);
  EXPECT_TRUE(DataClient("clerk", "clerk-pw-1").LoggedIn());
  // Changes the description and the connection limit along with an empty password. The login on
  // the next line with the old password proves that the empty one was not stored.
  ModifyRemoteUser(admin, "clerk", TSecretText(), "Senior clerk", false, 9);
  EXPECT_TRUE(DataClient("clerk", "clerk-pw-1").LoggedIn());
  ModifyRemoteUser(admin, "clerk", TSecretText("clerk-pw-2"), "Senior clerk", false, 9);
  EXPECT_ANY_THROW(DataClient("clerk", "clerk-pw-1")); // refused, and no one to ask for another try
  EXPECT_TRUE(DataClient("clerk", "clerk-pw-2").LoggedIn());
  GetRemoteUser(admin, "clerk", password, description, administrator, maxConnections);
  EXPECT_EQ(description, "Senior clerk");
  EXPECT_EQ(maxConnections, 9);
  // The clerk changes their own password over an enciphered data connection.
  ModifyRemoteUserPassword(DataClient("clerk", "clerk-pw-2", true), "Clerk", TSecretText("clerk-pw-3"));
  EXPECT_TRUE(DataClient("clerk", "clerk-pw-3").LoggedIn());
  // Puts back the password that the check of denied logins uses further down. With a wrong
  // password there, the refusal could come from the login data and not from the setting.
  ModifyRemoteUser(admin, "clerk", TSecretText("clerk-pw-2"), "Senior clerk", false, 9);

  // Databases: a new folder is made; the clerk sees the rights its pattern gives.
  const std::string folder = FDir.File("stock-data");
  AddRemoteDatabase(admin, "Stock", "Stock tables", folder);
  // The server runs on this machine, so the folder it made can be looked up directly in the file
  // system.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // An empty folder is accepted here, unlike an empty name, which the refusal table expects to
  // fail.
  AddRemoteDatabase(admin, "Archive", "", "");
  // The names come back sorted and not in the order they were added: Archive was added after
  // Stock.
  EXPECT_EQ(Names(admin, GetRemoteDatabaseNames), (std::vector<std::string>{"Archive", "Stock"}));
  std::string path;
  GetRemoteDatabase(admin, "stock", description, path);
  EXPECT_EQ(description, "Stock tables");
  EXPECT_EQ(path, folder);
  ModifyRemoteDatabase(admin, "Stock", "All stock", folder);
  GetRemoteDatabase(admin, "Stock", description, path);
  EXPECT_EQ(description, "All stock");
  // The rights are a set of bits. 0x3 has the two lowest set, and the later 0x7FF is 2047, eleven
  // bits, the same value as (1 << 11) - 1.
  AddRemoteDatabaseUser(admin, "Stock", "cl*", 0x3);
  AddRemoteDatabaseUser(admin, "Stock", "*", 0x1);
  std::vector<std::string> patterns;
  GetRemoteDatabaseUserNames(admin, "Stock", patterns);
  EXPECT_EQ(patterns, (std::vector<std::string>{"*", "cl*"}));
  // The change replaces the rights stored for the pattern as a whole, and the pattern is found
  // again below as "CL*", so patterns are matched by name without regard to case.
  ModifyRemoteDatabaseUser(admin, "Stock", "cl*", 0x7FF);
  int32_t rights = 0;
  GetRemoteDatabaseUser(admin, "Stock", "CL*", rights);
  EXPECT_EQ(rights, 0x7FF);
  DeleteRemoteDatabaseUser(admin, "Stock", "*");
  // The vector still holds both patterns from the earlier call, so the comparison also shows that
  // this list is replaced and not extended.
  GetRemoteDatabaseUserNames(admin, "Stock", patterns);
  EXPECT_EQ(patterns, (std::vector<std::string>{"cl*"}));
  DeleteRemoteDatabase(admin, "Archive");
  EXPECT_EQ(Names(admin, GetRemoteDatabaseNames), (std::vector<std::string>{"Stock"}));

  // Procedures and their patterns.
  AddRemoteProcedure(admin, "Recalc", "Recomputes balances");
  AddRemoteProcedure(admin, "Purge", "");
  ModifyRemoteProcedure(admin, "Purge", "Drops old rows");
  GetRemoteProcedure(admin, "purge", description);
  EXPECT_EQ(description, "Drops old rows");
  AddRemoteProcedureUser(admin, "Recalc", "clerk", 1);
  // Rights of 0 do not remove the entry: the pattern is still listed below and goes away only with
  // DeleteRemoteProcedureUser.
  ModifyRemoteProcedureUser(admin, "Recalc", "clerk", 0);
  GetRemoteProcedureUser(admin, "Recalc", "clerk", rights);
  EXPECT_EQ(rights, 0);
  GetRemoteProcedureUserNames(admin, "Recalc", patterns);
  EXPECT_EQ(patterns, (std::vector<std::string>{"clerk"}));
  DeleteRemoteProcedureUser(admin, "Recalc", "clerk");
  GetRemoteProcedureUserNames(admin, "Recalc", patterns);
  EXPECT_TRUE(patterns.empty());
  DeleteRemoteProcedure(admin, "Purge");
  EXPECT_EQ(Names(admin, GetRemoteProcedureNames), (std::vector<std::string>{"Recalc"}));

  // Events: every value comes back as sent, and no run has happened yet.
  TRemoteEventValues event;
  event.Description = "Nightly copy";
  event.RunType = 4;
  event.StartDate = 46000;
  event.EndDate = 46365;
  // Times of day are fractions of a day: 0.125 is 03:00 and 0.25 is 06:00.
  event.StartTime = 0.125;
  event.EndTime = 0.25;
  event.Interval = 15;
  // The pattern is not the same read backwards, so days sent in reverse order or shifted by one
  // would not compare equal. The months below are chosen alike.
  event.Days = {true, false, true, false, false, false, true};
  event.DayOfMonth = 33;
  event.DayOfWeek = 2;
  event.Months = {true, false, false, true, false, false, false, false, false, false, false, true};
  AddRemoteEvent(admin, "Nightly", event);
  TRemoteEventValues read;
  // Starts at -1 so that the 0 expected below must have come from the server.
  TDateTime lastRun = -1;
  GetRemoteEvent(admin, "nightly", read, lastRun);
  EXPECT_EQ(read.Description, event.Description);
  EXPECT_EQ(read.RunType, event.RunType);
  EXPECT_EQ(read.StartDate, event.StartDate);
  EXPECT_EQ(read.EndDate, event.EndDate);
  EXPECT_EQ(read.StartTime, event.StartTime);
  EXPECT_EQ(read.EndTime, event.EndTime);
  EXPECT_EQ(read.Interval, event.Interval);
  EXPECT_EQ(read.Days, event.Days);
  EXPECT_EQ(read.DayOfMonth, event.DayOfMonth);
  EXPECT_EQ(read.DayOfWeek, event.DayOfWeek);
  EXPECT_EQ(read.Months, event.Months);
  EXPECT_EQ(lastRun, 0);
  event.Description = "Weekly copy";
  event.RunType = 3;
  // Sends the complete set of values again. The record still holds everything from the first call,
  // with the description and the run type changed.
  ModifyRemoteEvent(admin, "Nightly", event);
  GetRemoteEvent(admin, "Nightly", read, lastRun);
  EXPECT_EQ(read.Description, "Weekly copy");
  EXPECT_EQ(read.RunType, 3);
  AddRemoteEvent(admin, "Spare", event);
  DeleteRemoteEvent(admin, "Spare");
  EXPECT_EQ(Names(admin, GetRemoteEventNames), (std::vector<std::string>{"Nightly"}));

  // Settings: a time-out below a minute becomes a minute; the address lists are appended to.
  TRemoteConfigValues config;
  config.DenyLogins = false;
  config.MaxConnections = 50;
  // Below the smallest time-out of 60, and read back as 60. The other numbers come back as they
  // were sent.
  config.Timeout = 30;
  config.DeadSessionInterval = 20;
  config.DeadSessionExpires = 600;
  config.MaxDeadSessions = 5;
  config.TemporaryDirectory = FDir.File("tmp");
  config.AuthorizedAddresses = {"127.0.0.*", "10.*"};
  config.BlockedAddresses = {"127.0.0.9"};
  ModifyRemoteConfig(admin, config);
  TRemoteConfigValues got;
  // The entry put in beforehand must still stand in front of the received ones. This is the
  // opposite of the name lists, which drop what the vector held.
  got.AuthorizedAddresses = {"kept"};
  GetRemoteConfig(admin, got);
  EXPECT_EQ(got.MaxConnections, 50);
  EXPECT_EQ(got.Timeout, 60);
  EXPECT_EQ(got.DeadSessionInterval, 20);
  EXPECT_EQ(got.DeadSessionExpires, 600);
  EXPECT_EQ(got.MaxDeadSessions, 5);
  EXPECT_EQ(got.TemporaryDirectory, FDir.File("tmp"));
  EXPECT_EQ(got.AuthorizedAddresses, (std::vector<std::string>{"kept", "127.0.0.*", "10.*"}));
  EXPECT_EQ(got.BlockedAddresses, (std::vector<std::string>{"127.0.0.9"}));
  // Denied logins apply to the next login on the data listener.
  config.DenyLogins = true;
  ModifyRemoteConfig(admin, config);
  // The password is the valid one at this point, so the code comes from the setting. The
  // administrator's session, logged in before it, goes on working for the deletion below.
  EXPECT_EQ(CodeOf([&] { DataClient("clerk", "clerk-pw-2"); }), QORVAN_REMOTENOLOGIN);

  DeleteRemoteUser(admin, "clerk");
  EXPECT_EQ(Names(admin, GetRemoteUserNames), (std::vector<std::string>{"Admin"}));

  // No password reached the log.
  for (const char* secret : {kPassword, "clerk-pw-1", "clerk-pw-2", "clerk-pw-3"})
    EXPECT_EQ(LogText().find(secret), std::string::npos) << secret;
}

// One object of each kind is made first, so that the cases for names already taken and for unknown
// patterns have something to meet.
TEST_F(AdminRequests, RefusalsNameWhatWasWrongAndLeaveTheConnectionServing) {
  TDataSession& admin = AdminClient();
  AddRemoteUser(admin, "clerk", TSecretText("clerk-pw"), "", false, 10);
  AddRemoteDatabase(admin, "Stock", "", "");
  AddRemoteDatabaseUser(admin, "Stock", "cl*", 1);
  AddRemoteProcedure(admin, "Recalc", "");
  AddRemoteProcedureUser(admin, "Recalc", "cl*", 1);
  TRemoteEventValues event;
  AddRemoteEvent(admin, "Nightly", event);
  // An ordinary file. No folder can be made beneath it whatever the rights of the process, which
  // gives a sure failure for the two folder cases.
  std::ofstream(FDir.File("plain-file")) << "x";
  TDataSession& plainAdmin = Client("Admin", kPassword);
  // Aimed at the administration port but neither enciphered nor connected here: its Connect is
  // itself one of the cases below.
  plainAdmin.Port = FAdminPort;
  // Logged in with the administrator's name but on the data port and without a cipher, for the
  // cases where the listener or the plain connection is the reason for the refusal.
  TDataSession& plainData = DataClient("Admin", kPassword);

  TSecretText password;
  std::string text, text2;
  bool flag = false;
  uint16_t word = 0;
  int32_t rights = 0;
  TDateTime when = 0;
  struct Case {
    const char* Name;
    std::function<void()> Operation;
    uint16_t Code;
    // An empty string is found in any message, so the check on the text then passes by itself and
    // the code alone decides.
    const char* MessagePart; // a piece of the message, "" when the code says it all
  };
  // The operations hold references to the locals above and do not run until the loop calls them,
  // one after another in this order. Where a call has two faults, the row fixes which is reported:
  // a blank pattern for an unknown database gives the pattern's code. On the plain data
  // connection, calls that carry a password report the missing cipher, while listing the users
  // reports an invalid request.
  const Case cases[] = {
      {"not an administrator", [&] { AdminClient("clerk", "clerk-pw"); }, QORVAN_REMOTENOTADMIN, "clerk"},
      {"blank user", [&] { AddRemoteUser(admin, "", TSecretText("p"), "", false, 1); }, QORVAN_REMOTEINVUSER,
       ""},
      {"unknown user (get)", [&] { GetRemoteUser(admin, "nobody", password, text, flag, word); },
       QORVAN_REMOTENOUSER, "'nobody'"},
      {"unknown user (modify)", [&] { ModifyRemoteUser(admin, "nobody", TSecretText(), "", false, 1); },
       QORVAN_REMOTENOUSER, "'nobody'"},
      {"unknown user (delete)", [&] { DeleteRemoteUser(admin, "nobody"); }, QORVAN_REMOTENOUSER, "'nobody'"},
      {"user exists", [&] { AddRemoteUser(admin, "CLERK", TSecretText("p"), "", false, 1); },
       QORVAN_REMOTEDUPUSER, "'CLERK'"},
      {"in-memory database name", [&] { AddRemoteDatabase(admin, "memory", "", ""); }, QORVAN_REMOTEINVDB,
       ""},
      {"statement database name", [&] { AddRemoteDatabase(admin, "REMOTE_query", "", ""); },
       QORVAN_REMOTEINVDB, ""},
      {"blank database name", [&] { AddRemoteDatabase(admin, "", "", ""); }, QORVAN_REMOTEINVDB, ""},
      {"folder that cannot be made",
       [&] { AddRemoteDatabase(admin, "Other", "", FDir.File("plain-file") + "/sub"); }, QORVAN_REMOTEINVDB,
       ""},
      {"folder that cannot be made (modify)",
       [&] { ModifyRemoteDatabase(admin, "Stock", "", FDir.File("plain-file") + "/sub"); },
       QORVAN_REMOTEINVDB, ""},
      {"unknown database", [&] { GetRemoteDatabase(admin, "none", text, text2); }, QORVAN_REMOTENODB,
       "'none'"},
      {"unknown database (pattern)", [&] { AddRemoteDatabaseUser(admin, "none", "x", 1); }, QORVAN_REMOTENODB,
       "'none'"},
      {"database exists", [&] { AddRemoteDatabase(admin, "STOCK", "", ""); }, QORVAN_REMOTEDUPDB, "'STOCK'"},
      {"blank pattern before unknown database", [&] { AddRemoteDatabaseUser(admin, "none", "", 1); },
       QORVAN_REMOTEINVDBUSER, ""},
      {"unknown database pattern", [&] { GetRemoteDatabaseUser(admin, "Stock", "ghost", rights); },
       QORVAN_REMOTENODBUSER, "'ghost'"},
      {"database pattern exists", [&] { AddRemoteDatabaseUser(admin, "Stock", "cl*", 1); },
       QORVAN_REMOTEDUPDBUSER, "'cl*'"},
      {"blank procedure name", [&] { AddRemoteProcedure(admin, "", ""); }, QORVAN_REMOTEINVPROC, ""},
      {"unknown procedure", [&] { GetRemoteProcedure(admin, "none", text); }, QORVAN_REMOTENOPROC, ""},
      {"procedure exists", [&] { AddRemoteProcedure(admin, "recalc", ""); }, QORVAN_REMOTEDUPPROC, ""},
      {"blank procedure pattern", [&] { AddRemoteProcedureUser(admin, "Recalc", "", 1); },
       QORVAN_REMOTEINVPROCUSER, ""},
      {"unknown procedure pattern", [&] { DeleteRemoteProcedureUser(admin, "Recalc", "ghost"); },
       QORVAN_REMOTENOPROCUSER, ""},
      {"procedure pattern exists", [&] { AddRemoteProcedureUser(admin, "Recalc", "cl*", 1); },
       QORVAN_REMOTEDUPPROCUSER, ""},
      {"blank event name", [&] { AddRemoteEvent(admin, "", event); }, QORVAN_REMOTEINVEVENT, ""},
      {"unknown event", [&] { GetRemoteEvent(admin, "none", event, when); }, QORVAN_REMOTENOEVENT, "'none'"},
      {"event exists", [&] { AddRemoteEvent(admin, "NIGHTLY", event); }, QORVAN_REMOTEDUPEVENT, "'NIGHTLY'"},
      {"main thread cache size", [&] { GetRemoteMainThreadCacheSize(admin); }, QORVAN_REMOTEINVREQUEST, ""},
      {"admin thread cache size", [&] { GetRemoteAdminThreadCacheSize(admin); }, QORVAN_REMOTEINVREQUEST, ""},
      {"administration on the data listener", [&] { Names(plainData, GetRemoteUserNames); },
       QORVAN_REMOTEINVREQUEST, ""},
      {"administration connection without cipher", [&] { plainAdmin.Remote().Connect(); },
       QORVAN_REMOTEENCRYPTREQ, ""},
      {"password over a plain connection",
       [&] { ModifyRemoteUserPassword(plainData, "Admin", TSecretText("new-pw")); }, QORVAN_REMOTEENCRYPTREQ,
       ""},
      {"user added over a plain connection",
       [&] { AddRemoteUser(plainData, "x", TSecretText("new-pw"), "", false, 1); }, QORVAN_REMOTEENCRYPTREQ,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string message;
    // The inner handler keeps the message and throws the error on, so that CodeOf can turn it into
    // the code. If nothing is thrown, the code is 0 and the message stays empty.
    uint16_t code = CodeOf([&] {
      try {
        c.Operation();
      } catch (const EQORVANEngineError& error) {
        message = error.what();
        throw;
      }
    });
    EXPECT_EQ(code, c.Code) << message;
    EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
  }
  // Nothing changed, and the administrator's connection still serves.
  EXPECT_EQ(Names(admin, GetRemoteUserNames), (std::vector<std::string>{"Admin", "clerk"}));
  EXPECT_EQ(Names(admin, GetRemoteDatabaseNames), (std::vector<std::string>{"Stock"}));
  EXPECT_EQ(Names(admin, GetRemoteProcedureNames), (std::vector<std::string>{"Recalc"}));
  EXPECT_EQ(Names(admin, GetRemoteEventNames), (std::vector<std::string>{"Nightly"}));
  std::string description, path;
  GetRemoteDatabase(admin, "Stock", description, path);
  // The refused change of this database named another folder. The empty path shows that none of it
  // was stored.
  EXPECT_EQ(path, "");
  // The refused calls carried this password, and a refusal must not write it to the log either.
  EXPECT_EQ(LogText().find("new-pw"), std::string::npos);
}

// Reads the server's own state back, then stops and restarts its data listener over the
// administration connection, and finally follows those steps in the log.
TEST_F(AdminRequests, TheServerItsListenersItsClocksAndItsLogAreReadBack) {
  TDataSession& admin = AdminClient();
  EXPECT_EQ(GetRemoteServerName(admin), "Almoxarifado");
  EXPECT_EQ(GetRemoteServerDescription(admin), "Central stock host");
  EXPECT_EQ(GetRemoteMainPort(admin), FPort);
  EXPECT_EQ(GetRemoteAdminPort(admin), FAdminPort);
  EXPECT_EQ(GetRemoteMainAddress(admin), "127.0.0.1");
  EXPECT_EQ(GetRemoteAdminAddress(admin), "127.0.0.1");
  // The call exists and succeeds, and this server answers it with 0.
  EXPECT_EQ(GetRemoteMemoryUsage(admin), 0);
  // Times are counted in days, so 60.0 / 86400 is one minute. That leaves room for the trip to the
  // server and back.
  EXPECT_NEAR(GetRemoteUTCDateTime(admin), CurrentUTCDateTime(), 60.0 / 86400);
  EXPECT_NEAR(GetRemoteDateTime(admin), CurrentLocalDateTime(), 60.0 / 86400);
  int64_t upTime = GetRemoteUpTime(admin);
  EXPECT_GE(upTime, 0);
  // SetUp has just started the server for this test, so its up time must still be small.
  EXPECT_LT(upTime, 60);

  // Stopping the main listener leaves this connection: up time -1 and no data connection, until
  // it is started again.
  StopRemoteServer(admin);
  EXPECT_EQ(GetRemoteUpTime(admin), -1);
  // The data port is closed now, so the attempt fails already at Connect, before any login.
  EXPECT_EQ(CodeOf([&] { Client("Admin", kPassword).Remote().Connect(); }), QORVAN_REMOTECONNECT);
  StartRemoteServer(admin);
  EXPECT_GE(GetRemoteUpTime(admin), 0);
  // The restarted listener takes logins again, and this session is the one the checks below list,
  // drop and remove.
  EXPECT_TRUE(DataClient("Admin", kPassword).LoggedIn());

  // The data session just made is listed, dropped and removed.
  EXPECT_EQ(GetRemoteSessionCount(admin), 1);
  // The administrator's own connection is not among the counted sessions, or the number would be
  // 2.
  EXPECT_EQ(GetRemoteConnectedSessionCount(admin), 1);
  TServerSessionInfo info;
  // Sessions are numbered from 1. With one session in the list, number 2 is past its end and gives
  // false below.
  ASSERT_TRUE(GetRemoteSessionInfo(admin, 1, info));
  EXPECT_EQ(info.UserName, "Admin");
  EXPECT_EQ(info.UserAddress, "127.0.0.1");
  EXPECT_FALSE(GetRemoteSessionInfo(admin, 2, info));
  // Takes the ID found by the first lookup, so it relies on the failed lookup of number 2 having
  // left the record as it was.
  EXPECT_TRUE(DisconnectRemoteSession(admin, info.SessionID));
  EXPECT_EQ(GetRemoteConnectedSessionCount(admin), 0);
  // Dropping a session ends its connection but keeps it in the list, which is why it can still be
  // removed here and the total falls to 0 only afterwards.
  EXPECT_TRUE(RemoveRemoteSession(admin, info.SessionID));
  EXPECT_EQ(GetRemoteSessionCount(admin), 0);
  // The administrator's own session cannot be removed this way: it is not in the list, and the
  // answer is false, not an error.
  EXPECT_FALSE(RemoveRemoteSession(admin, admin.Remote().RemoteID));

  // The log as the host keeps it: the administrator's login, the stop and the start, in order, and
  // no password anywhere.
  int32_t count = GetRemoteLogCount(admin);
  ASSERT_GT(count, 0);
  std::vector<std::string> texts;
  // Log records are numbered from 1, while the vector of texts starts at 0: record 1 becomes
  // texts[0].
  for (int32_t number = 1; number <= count; ++number) {
    TDataLogRecord record = GetRemoteLogRecord(admin, number);
    texts.push_back(record.Text);
    for (const std::string& field : {record.Text, record.ClientUser, record.ClientAddress})
      EXPECT_EQ(field.find(kPassword), std::string::npos);
  }
  // Gives the index of the first text at or after `from` that begins with the prefix, or -1 when
  // there is none.
  auto position = [&](const std::string& prefix, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < texts.size(); ++i)
      if (texts[i].rfind(prefix, 0) == 0)
        return static_cast<int>(i);
    return -1;
  };
  int login = position("Admin login");
  int stop = position("Stopping server");
  ASSERT_GE(login, 0);
  ASSERT_GT(stop, login);
  // Searches from the stop onwards, so a start logged earlier cannot be taken for the restart.
  EXPECT_GT(position("Starting server", stop), stop);
  // One is added to go from the index in the vector back to the record's number in the log.
  EXPECT_EQ(GetRemoteLogRecord(admin, login + 1).ClientUser, "Admin");
  // Outside the host's log: a zeroed record.
  TDataLogRecord outside = GetRemoteLogRecord(admin, count + 1000);
  // The number asked for is far beyond the count, because the log may have grown since the count
  // was read and count + 1 could exist by now.
  EXPECT_EQ(outside.Text, "");
  EXPECT_EQ(outside.DateTime, 0);
}

} // namespace server_admin_requests_test
} // namespace qorvan::test
