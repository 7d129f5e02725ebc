#pragma once

// A data server in a benchmark's own process, listening on loopback and serving one folder as one
// database to one user with every right: the remote side of the side-by-side benchmarks. Quick
// password hashes: the logins are not what is measured.

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"

#include <string>

namespace qorvan::bench {

class TBenchServer {
public:
  static constexpr const char* kUser = "bench";
  static constexpr const char* kPassword = "bench-pw";
  static constexpr const char* kDatabase = "stock";

  explicit TBenchServer(const std::string& folder) : FServer(Settings()) {
    FServer.Configuration().AddUser(kUser, TSecretText(kPassword), "", false, 100);
    bool directoryError = false;
    FServer.Configuration().AddDatabase(kDatabase, "", folder, directoryError);
    FServer.Configuration().AddDatabaseUser(kDatabase, kUser, kAdminRights);
    FServer.StartMainServer();
  }
  ~TBenchServer() { FServer.StopMainServer(); }
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  int32_t Port() const { return FServer.MainPort(); }

private:
  static TServerSettings Settings() {
    TConfiguration::SetFastPasswordHashes(true);
    DataEngine().IsServer = true;
    TServerSettings settings;
    settings.MainAddress = "127.0.0.1";
    return settings;
  }

  TDataServer FServer;
};

} // namespace qorvan::bench
