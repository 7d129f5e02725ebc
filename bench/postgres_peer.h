#pragma once

// A private PostgreSQL server for a benchmark: a new cluster made with initdb in a temporary folder,
// started with pg_ctl on a free loopback port with its durable defaults (fsync and synchronous commit
// on), and stopped and removed when the object goes. Run as root, the cluster belongs to the
// "postgres" account, as the server refuses to run as root.
//
// Start answers false, with the reason in Skipped(), when the server's programs are not installed or
// the cluster does not start; the benchmark then leaves the peer out.

#include <string>

namespace qorvan::bench {

class TPostgresPeer {
public:
  TPostgresPeer() = default;
  ~TPostgresPeer();
  TPostgresPeer(const TPostgresPeer&) = delete;
  TPostgresPeer& operator=(const TPostgresPeer&) = delete;

  // `settings`: more of the server's "-c name=value" options (max_connections for many clients).
  bool Start(const std::string& settings = "");
  const std::string& Skipped() const { return FSkipped; }
  // A libpq connection string for the running server, over TCP on loopback.
  std::string ConnectionText() const;
  // The server's folder of programs (where initdb lies).
  const std::string& Programs() const { return FPrograms; }

private:
  bool Fail(const std::string& why);

  std::string FPrograms, FFolder, FSkipped;
  int FPort = 0;
  bool FRunning = false;
};

} // namespace qorvan::bench
