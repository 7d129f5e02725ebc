#pragma once

// The components fixture over a local session and over a remote one: the same cases run twice
// (value-parameterised by TSessionKind). The remote kind talks to the real qorvan-server on loopback,
// started once per suite when its first remote case runs. The server serves database "db" from a
// symbolic link that each case points at its own temporary folder, so a remote case sees the files
// of `dir` as a local one does; its database "db" belongs to the remote session "Remota", and the
// default session keeps a local "db" on the same folder.

#include "tests/engine/components/components_fixture.h"

#include "../server/server_program.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorvan::test {

enum class TSessionKind { Local, Remote };

inline std::string SessionKindName(const ::testing::TestParamInfo<TSessionKind>& info) {
  return info.param == TSessionKind::Local ? "Local" : "Remote";
}

// The real server program started for a suite: a first run writes its configuration from
// `configArgs` (users take the password `userPassword`), the second serves it.
class ComponentsServer : public ServerProgram {
public:
  void TestBody() override {}
  void Launch(const std::vector<std::string>& configArgs, const std::string& userPassword) {
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600, "admin_password=admin-of-the-test\nconfig_password=config-of-the-test\n"
                            "user_password=" +
                                userPassword + "\n");
    std::vector<std::string> args = {"--config", config};
    args.insert(args.end(), configArgs.begin(), configArgs.end());
    Start(args);
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }
  int32_t Port() const { return FPort; }
  std::string Console() { return ConsoleErr() + LogText(); }
  std::string File(const std::string& name) const { return FDir.File(name); }
};

class SessionKindsTest : public ComponentsTest, public ::testing::WithParamInterface<TSessionKind> {
public:
  static constexpr const char* kRemoteSession = "Remota";
  static constexpr const char* kUserPassword = "pw-of-anna";

  static void TearDownTestSuite() { FServer.reset(); }

  void SetUp() override {
    ComponentsTest::SetUp();
    if (!Remote())
      return;
    if (!FServer) {
      FServer = std::make_unique<ComponentsServer>();
      FServer->Launch({"--add-database", "db=" + FServer->File("current"), "--add-user", "anna", "--grant",
                       "db=anna:all"},
                      kUserPassword);
    }
    ASSERT_GT(FServer->Port(), 0);
    const std::filesystem::path link = FServer->File("current");
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(dir.Path(), link);
    localDatabase = std::move(database);
    FRemoteSession = std::make_unique<TQORVANSession>();
    FRemoteSession->SetSessionName(kRemoteSession);
    MakeCaseKind(*FRemoteSession);
    FRemoteSession->Open();
    database = std::make_unique<TQORVANDatabase>(FRemoteSession.get());
    database->SetDatabaseName("db");
    database->SetRemoteDatabase("db");
    database->Open();
    sessionName = kRemoteSession;
  }
  void TearDown() override {
    if (Remote() && HasFailure() && FServer)
      std::cerr << "server console and log:\n" << FServer->Console() << "\n";
    FIndexMakers.clear();
    database.reset();
    FRemoteSession.reset();
    localDatabase.reset();
    ComponentsTest::TearDown();
  }

  bool Remote() const { return GetParam() == TSessionKind::Remote; }
  // Makes `session` (named, inactive) one of the case's kind: on the remote kind it logs in to the
  // suite's server.
  void MakeCaseKind(TQORVANSession& session) const {
    session.SetLockRetryCount(2);
    session.SetLockWaitTime(1);
    if (!Remote())
      return;
    session.SetSessionType(TSessionType::stRemote);
    session.SetRemotePort(FServer->Port());
    session.SetRemoteUser("anna");
    session.SetRemotePassword(kUserPassword);
  }
  // Points `target` (disconnected) at the case's folder: the server's database "db" on the remote kind.
  void MakeCaseKind(TQORVANDatabase& target) const {
    if (Remote())
      target.SetRemoteDatabase("db");
    else
      target.SetDirectory(dir.Path().string());
  }
  // The session of database "db".
  TQORVANSession& Session() { return FRemoteSession ? *FRemoteSession : DefaultSession(); }

  // Table `name` of the local database "db" on the same folder, whichever kind "db" is.
  static std::unique_ptr<TQORVANTable> MakeLocalTable(const std::string& name = "estoque") {
    auto table = std::make_unique<TQORVANTable>();
    table->SetDatabaseName("db");
    table->SetTableName(name);
    return table;
  }

  // Tables and indexes are made through the folder's local session on the remote kind: making them
  // over the wire belongs to the server's maintenance requests. The cases then work on the session.
  void CreateEstoque() {
    const std::string kept = std::exchange(sessionName, std::string());
    ComponentsTest::CreateEstoque();
    sessionName = kept;
  }
  // A query on database "db" of the case's session.
  std::unique_ptr<TQORVANQuery> MakeQuery(const std::string& sql, bool live = false) const {
    auto query = ComponentsTest::MakeQuery(sql, live);
    if (!sessionName.empty())
      query->SetSessionName(sessionName);
    return query;
  }
  // A table component to create table `name` with.
  std::unique_ptr<TQORVANTable> MakeCreatingTable(const std::string& name) {
    return Remote() ? MakeLocalTable(name) : MakeTable(name);
  }
  // After a creation: the remote kind goes on with a component of the case's session.
  void OnCaseSession(std::unique_ptr<TQORVANTable>& table) {
    if (Remote())
      table = MakeTable(table->TableName());
  }
  // The component that adds or drops indexes of `table`'s table: itself, or its local twin.
  TQORVANTable& IndexMaker(TQORVANTable& table) {
    if (!Remote())
      return table;
    FIndexMakers.push_back(MakeLocalTable(table.TableName()));
    return *FIndexMakers.back();
  }

  static inline std::unique_ptr<ComponentsServer> FServer;
  std::vector<std::unique_ptr<TQORVANTable>> FIndexMakers;
  std::unique_ptr<TQORVANSession> FRemoteSession;
  // The remote kind's local database "db" of the default session on the same folder.
  std::unique_ptr<TQORVANDatabase> localDatabase;
};

} // namespace qorvan::test

// Runs the TEST_P cases of `suite` on a local and on a remote session ("Suite.Case/Local", "/Remote").
#define QORVAN_ON_BOTH_SESSION_KINDS(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(                                                                                  \
      , suite, ::testing::Values(::qorvan::test::TSessionKind::Local, ::qorvan::test::TSessionKind::Remote), \
      ::qorvan::test::SessionKindName)
