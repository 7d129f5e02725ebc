// The real qorvan-server under a low descriptor limit: it raises its soft limit to the hard one and says
// so; it refuses logins with the connection limit's error before the sessions already in run short; and
// while its opens fail as when its descriptors run out, the document-plus-balance transactions of its
// clients fail with the open error and are rolled back, and once opens work again no acknowledged
// increment is lost: every acknowledged document is stored once, no refused one, and each balance is
// its documents' sum, beside the server and after it was killed.
//
// The opens fail through the test host (the program's own sources with test procedures), whose FailOpens
// arms the fault injector in the server process: a sanitized server that really has no descriptor left
// aborts in the sanitizer itself, which needs a pipe to check the type of the error object thrown.

#include "document_balances.h"
#include "server_program.h"

#include "engine/core/remote_administration.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_config_store.h"
#include "engine/server/server_configuration.h"

#include <sys/resource.h>

#include <condition_variable>

namespace qorvan::test {
namespace server_program_open_files_test {

using namespace document_balances;

constexpr const char* kConfigPassword = "files-config-pw";
constexpr const char* kClerk = "caixa";
constexpr const char* kClerkPassword = "clerk-pw";
constexpr int kClients = 24;
constexpr int kPostsPerPhase = 2;
// Posts of each client while the server's opens fail now and then.
constexpr int kPostsWhileOpensFail = 6;

// The soft and hard descriptor limits of process `pid`, as /proc shows them.
std::pair<std::string, std::string> OpenFileLimits(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line))
    if (line.rfind("Max open files", 0) == 0) {
      std::istringstream fields(line.substr(14));
      std::string soft, hard;
      fields >> soft >> hard;
      return {soft, hard};
    }
  return {};
}

// Clients wait at each phase until the test opens it, and tell it when they are done with one.
class TPhases {
public:
  void Open(int phase) {
    std::lock_guard guard(FLock);
    FOpen = phase;
    FWake.notify_all();
  }
  void WaitOpen(int phase) {
    std::unique_lock lock(FLock);
    FWake.wait(lock, [&] { return FOpen >= phase; });
  }
  void Done() {
    std::lock_guard guard(FLock);
    ++FDone;
    FWake.notify_all();
  }
  // Waits until `count` clients are done in all; false when `wait` (by default a generous deadline)
  // passes first.
  bool WaitDone(int count, std::chrono::milliseconds wait = std::chrono::seconds(300)) {
    std::unique_lock lock(FLock);
    return FWake.wait_for(lock, wait, [&] { return FDone >= count; });
  }

private:
  std::mutex FLock;
  std::condition_variable FWake;
  int FOpen = 0, FDone = 0;
};

class ServerProgramOpenFiles : public ServerProgram {
protected:
  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    FFolder = FDir.File("stock") + "/";
    std::filesystem::create_directories(FFolder);
    RunStatementsLocally(FFolder, DocumentTables());
    TConfiguration::SetFastPasswordHashes(true);
    TConfigurationContents contents;
    contents.Server.AuthorizedAddresses = {"*"};
    contents.Server.MaxConnections = 1000;
    contents.Users.push_back({kClerk, "", HashServerPassword(TSecretText(kClerkPassword)), "", false, 1000});
    contents.Databases.push_back({"stock", "", FFolder, {{kClerk, kAdminRights}}});
    contents.Procedures.push_back({"FailOpens", "", "", {{kClerk, 1}}});

    const std::string config = FDir.File("dbsrvr");
    TConfigurationStore(ConfigurationFileName(config), TSecretText(kConfigPassword), nullptr).Save(contents);
    WritePasswordFile(0600, std::string("config_password=") + kConfigPassword + "\n");
    FConfigOptions = {
        "--config", config, "--limit", "max-pending-logins=500", "--limit", "waiting-password-checks=500"};
  }

  void TearDown() override {
    CloseClients();
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      EXPECT_EQ(WaitExit(), 0) << ConsoleErr();
    }
  }

  // Starts the program through a shell that sets the descriptor limits first (`limits` for ulimit).
  void StartLimited(const std::string& limits) {
    FLauncher = {"/bin/sh", "-c", "ulimit " + limits + " && exec \"$0\" \"$@\""};
    Start(FConfigOptions);
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  TDataSession& LoggedInClerk() {
    TDataSession& session = DataEngine().StartDataSession();
    {
      std::lock_guard guard(FClientsLock);
      FClients.push_back(&session);
    }
    session.SetIsRemote(true);
    session.Port = FPort;
    session.TimeOut = 60;
    session.UserName = kClerk;
    session.Password = TSecretText(kClerkPassword);
    session.SetLockRetries(100);
    session.SetLockWait(50);
    session.Remote().Connect();
    session.Remote().Login();
    return session;
  }

  std::string FFolder;
  std::vector<std::string> FConfigOptions;
  std::mutex FClientsLock;
};

TEST_F(ServerProgramOpenFiles, TheServerRunsWithItsHardDescriptorLimitAndSaysSo) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max == RLIM_INFINITY || own.rlim_max < 200)
    GTEST_SKIP() << "the hard limit of this process is not one a test can lower the soft one below";
  // The soft limit starts low; the hard one is what the test process has.
  StartLimited("-S -n 100");
  const auto [soft, hard] = OpenFileLimits(FPid);
  EXPECT_EQ(hard, std::to_string(own.rlim_max));
  EXPECT_EQ(soft, hard) << "the server did not raise its soft limit";
  EXPECT_NE(ConsoleOut().find("qorvan-server: open file limit " + std::to_string(own.rlim_max) + "\n"),
            std::string::npos)
      << ConsoleOut();
}

TEST_F(ServerProgramOpenFiles, RunningOutOfDescriptorsLosesNoAcknowledgedIncrement) {
  FProgram = QORVAN_PROCEDURE_HOST;
  StartLimited("-n 200");
  ASSERT_EQ(OpenFileLimits(FPid).first, "200");

  // Another session of the same user that makes the server's opens fail, then work again.
  TDataSession& switcher = LoggedInClerk();
  auto failOpens = [&](bool fail) {
    TParameterBlock in;
    TFieldDefinition definition;
    definition.FieldName = "Fail";
    definition.DataType = dtInteger;
    definition.DataSize = 4;
    uint8_t value[4];
    PutInt32(value, fail ? 1 : 0);
    in.Add(definition, true, value, sizeof value);
    switcher.CallRemoteProcedure("FailOpens", in.DefinitionPointers(), in.RecordBuffer.data(),
                                 in.RecordBuffer.size());
  };

  TPhases phases;
  TOutcome outcome;
  std::mutex outcomeLock;
  std::map<int, std::map<uint16_t, int>> refusalsByPhase;
  std::atomic<int> loggedIn{0}, loginRefused{0};
  std::vector<std::string> loginFailures;
  std::vector<std::thread> threads;
  // However the test ends, the clients are let through every phase and joined.
  struct TJoin {
    TPhases& Phases;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Phases.Open(3);
      for (std::thread& thread : Threads)
        if (thread.joinable())
          thread.join();
    }
  } join{phases, threads};
  for (int number = 0; number < kClients; ++number)
    threads.emplace_back([&, number] {
      TDataSession* session = nullptr;
      TDataDirectory* directory = nullptr;
      std::unique_ptr<TDataCursor> docs, balances;
      try {
        session = &LoggedInClerk();
        directory = session->OpenDataDirectory("stock", "");
        // The balances first: a transaction's start looks at its tables in the order they were opened,
        // and the first one it finds changed is where a failing open stops it.
        balances = std::make_unique<TDataCursor>(*directory);
        balances->SetTableName("saldos");
        balances->OpenCursor();
        balances->SetIndexPos(0);
        docs = std::make_unique<TDataCursor>(*directory);
        docs->SetTableName("docs");
        docs->OpenCursor();
        ++loggedIn;
      } catch (const EQORVANEngineError& error) {
        // Only the login may be refused, and only as a server at its connection limit.
        std::lock_guard guard(outcomeLock);
        if (error.ErrorCode() == QORVAN_REMOTEMAXCONNECT && directory == nullptr)
          ++loginRefused;
        else
          loginFailures.push_back(std::to_string(error.ErrorCode()) + " " + error.what());
        docs.reset();
        balances.reset();
      }
      int seq = 0;
      for (int phase = 1; phase <= 3; ++phase) {
        phases.WaitOpen(phase);
        const int posts = phase == 2 ? kPostsWhileOpensFail : kPostsPerPhase;
        for (int post = 0; balances && post < posts; ++post, ++seq) {
          const TDoc doc{number, seq, (number + seq) % kItems, 1 + (number * 7 + seq) % 9};
          try {
            directory->StartTransaction();
            PostDocument(*docs, *balances, doc);
            directory->CommitTransaction(true, true);
            std::lock_guard guard(outcomeLock);
            outcome.Acked[doc.Key()] = doc;
          } catch (const EQORVANEngineError& error) {
            // As the application does: rolled back, and the user told the document was not posted.
            try {
              directory->RollbackTransaction();
            } catch (const EQORVANEngineError&) {
            }
            std::lock_guard guard(outcomeLock);
            outcome.Refused[doc.Key()] = doc;
            ++refusalsByPhase[phase][error.ErrorCode()];
          }
        }
        phases.Done();
      }
      try {
        docs.reset();
        balances.reset();
        if (directory != nullptr)
          session->CloseDataDirectory(directory);
      } catch (const EQORVANEngineError&) {
      }
    });

  // Phase 1: descriptors to spare for the sessions let in.
  phases.Open(1);
  ASSERT_TRUE(phases.WaitDone(kClients));
  // Phase 2: opens fail in bursts, as when the descriptors of a server near its limit come and go.
  phases.Open(2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (bool fail = true; !phases.WaitDone(2 * kClients, std::chrono::milliseconds(fail ? 3 : 10));
       fail = !fail) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clients never ended their posts";
    failOpens(fail);
  }
  // Phase 3: opens work again; the clients go on from where their failures left them.
  failOpens(false);
  phases.Open(3);
  for (std::thread& thread : threads)
    thread.join();
  threads.clear();

  EXPECT_TRUE(loginFailures.empty()) << loginFailures.front();
  EXPECT_GT(loggedIn.load(), 4);
  EXPECT_GT(loginRefused.load(), 0) << "the limit let every client in";
  EXPECT_TRUE(refusalsByPhase[1].empty()) << "the sessions let in ran short of descriptors";
  EXPECT_GT(refusalsByPhase[2][QORVAN_OSEMFILE], 0) << "no transaction met the failing opens";
  EXPECT_TRUE(refusalsByPhase[3].empty()) << refusalsByPhase[3].begin()->first;
  // Every post of phases 1 and 3 was acknowledged.
  EXPECT_GE(outcome.Acked.size(), static_cast<size_t>(loggedIn.load() * kPostsPerPhase * 2));
  ExpectConsistent(FFolder, outcome, "beside the running server");

  // Killed with its commits' logs left in the folder: the next opener's recovery keeps every one.
  CloseClients();
  ::kill(FPid, SIGKILL);
  WaitExit();
  ExpectConsistent(FFolder, outcome, "after the server was killed");
}

} // namespace server_program_open_files_test
} // namespace qorvan::test
