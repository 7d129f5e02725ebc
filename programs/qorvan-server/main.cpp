// qorvan-server: hosts the engine's database server. Reads its options and secrets, logs to a file or
// standard error, serves until SIGTERM or SIGINT and then stops cleanly (exit status 0).

#include "server_log_sink.h"
#include "server_options.h"

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>

using namespace qorvan;

int main(int argc, char** argv) {
  // Every thread the server starts inherits this mask, so only the wait below sees the stop signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TServerProgramOptions options;
  try {
    options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorvan-server: %s\n\n%s", error.what(), ServerUsage().c_str());
    return 2;
  }
  if (options.ShowHelp) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }

  int status = 0;
  try {
    TServerLogSink sink(options.LogFile, options.LogRingSize);
    sink.Install();
    RegisterQorvanServer();
    TDataEngine& engine = DataEngine();
    engine.IsServer = true;
    engine.Initialize(engine.LockFileName, options.Settings);
    try {
      auto& server = dynamic_cast<TDataServer&>(*engine.Server());
      if (options.MaxFrameSize != 0)
        server.Limits().MaxFrameSize = options.MaxFrameSize;
      if (!options.TemporaryDirectory.empty()) {
        TServerConfigValues values = server.Configuration().GetServer();
        values.TemporaryDirectory = options.TemporaryDirectory;
        server.Configuration().ModifyServer(values);
        server.Configuration().CheckTemporaryDirectory();
      }
      server.Configuration().AddUser(options.AdminUser, options.AdminPassword, "Server Administrator", true,
                                     100);
      options.AdminPassword = TSecretText();
      server.StartMainServer();
      if (options.Settings.AdminPort != 0)
        server.StartAdminServer();
      int received = 0;
      sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "qorvan-server: %s\n", error.what());
      status = 1;
    }
    engine.Reset();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorvan-server: %s\n", error.what());
    status = 1;
  }
  return status;
}
