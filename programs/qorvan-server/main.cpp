// qorvan-server: hosts the engine's database server. Reads its options and secrets, logs to a file or
// standard error, says on standard output where it listens, serves until SIGTERM or SIGINT and then
// stops cleanly (exit status 0).

#include "server_log_sink.h"
#include "server_options.h"
#include "server_procedures.h"

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/server/event_handlers.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <malloc.h>
#include <pthread.h>

using namespace qorvan;

namespace {

// "ADDRESS:PORT" as a newcomer reads it: "*" for every address, brackets around an IPv6 address.
std::string Endpoint(const std::string& address, int32_t port) {
  std::string host = address.empty() ? "*" : address;
  if (host.find(':') != std::string::npos)
    host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

// Starts one listener; a failure names the address, the port and the system's reason.
bool StartListener(const char* what, const std::string& address, int32_t port, void (TDataServer::*start)(),
                   int32_t (TDataServer::*boundPort)() const, TDataServer& server) {
  try {
    (server.*start)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorvan-server: cannot listen on %s (%s): %s\n", Endpoint(address, port).c_str(),
                 what, error.what());
    return false;
  }
  std::printf("qorvan-server: listening on %s (%s)\n", Endpoint(address, (server.*boundPort)()).c_str(),
              what);
  std::fflush(stdout);
  return true;
}

} // namespace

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
  } catch (const EServerOptionError& error) {
    std::fprintf(stderr, "qorvan-server: %s (qorvan-server --help lists the options)\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorvan-server: %s\n", error.what());
    return 2;
  }
  if (options.ShowHelp) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }
  if (!options.ConfigCommands.empty()) {
    try {
      for (const std::string& line : RunConfigCommands(
               options.Settings.ConfigFileName, options.Settings.ConfigPassword, options.AdminUser,
               options.AdminPassword, options.NewUserPassword, options.ConfigCommands))
        std::printf("%s\n", line.c_str());
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "qorvan-server: %s\n", error.what());
      return 1;
    }
  }
  // Every connection thread would otherwise get an arena of its own that keeps its peak for good, and
  // the threshold for blocks with pages of their own would climb with the largest block ever freed.
  mallopt(M_ARENA_MAX, options.MemoryArenas);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(options.MemoryMapThreshold));

  int status = 0;
  try {
    TServerLogSink sink(options.LogFile, options.LogRingSize);
    sink.Install();
    // Scheduled events run what the program registers under their names, never a command.
    TScheduledEventHandlers eventHandlers;
    eventHandlers.Install();
    // So do server procedures: a client's call reaches only a function registered here.
    TServerProcedureHandlers procedures;
    RegisterServerProcedures(procedures);
    procedures.Install();
    RegisterQorvanServer();
    TDataEngine& engine = DataEngine();
    engine.IsServer = true;
    options.Settings.AdminUser = options.AdminUser;
    options.Settings.AdminPassword = options.AdminPassword;
    options.AdminPassword = TSecretText();
    engine.Initialize(engine.LockFileName, options.Settings);
    options.Settings.AdminPassword = TSecretText();
    options.Settings.ConfigPassword = TSecretText();
    try {
      auto& server = dynamic_cast<TDataServer&>(*engine.Server());
      server.Limits() = options.Limits;
      if (!options.TemporaryDirectory.empty() || options.MaxConnections >= 0) {
        TServerConfigValues values = server.Configuration().GetServer();
        if (!options.TemporaryDirectory.empty())
          values.TemporaryDirectory = options.TemporaryDirectory;
        if (options.MaxConnections >= 0)
          values.MaxConnections = static_cast<uint16_t>(options.MaxConnections);
        server.Configuration().ModifyServer(values);
        server.Configuration().CheckTemporaryDirectory();
      }
      // Without --log the log itself is on the console and says it already.
      if (server.UsesBuiltInKey() && !options.LogFile.empty())
        std::fputs(
            "qorvan-server: warning: connections are enciphered with the built-in key, which every copy "
            "of the program knows; give encryption_password in the password file\n",
            stderr);
      bool started = StartListener("data", options.Settings.MainAddress, options.Settings.MainPort,
                                   &TDataServer::StartMainServer, &TDataServer::MainPort, server);
      if (started && options.Settings.AdminPort != 0)
        started = StartListener("administration", options.Settings.AdminAddress, options.Settings.AdminPort,
                                &TDataServer::StartAdminServer, &TDataServer::AdminPort, server);
      if (started) {
        // Each session holds a socket and its tables' files: the limit bounds how many can work at once.
        std::printf("qorvan-server: open file limit %lld\n",
                    static_cast<long long>(server.DescriptorLimit()));
        std::fflush(stdout);
      }
      if (started) {
        int received = 0;
        sigwait(&stopSignals, &received);
      } else {
        status = 1;
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "qorvan-server: %s\n", error.what());
      status = 1;
    }
    engine.Reset();
    DataEngine().ServerHooks().SetServerScheduledEventCallback(nullptr);
    DataEngine().ServerHooks().SetServerProcedureCallback(nullptr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorvan-server: %s\n", error.what());
    status = 1;
  }
  return status;
}
