#pragma once

// The real qorvan-server program for a benchmark: a configuration made in the benchmark's folder (one
// database, one user with every right and a connection cap of its own), the server started on a loopback
// port it chooses itself, its process id for a profiler, and a clean stop (SIGTERM) when the object goes.
// The server keeps the built-in connection key; its log is server.log in the folder.

#include <string>
#include <sys/types.h>
#include <vector>

namespace qorvan::bench {

class TServerProgram {
public:
  static constexpr const char* kUser = "bench";
  static constexpr const char* kPassword = "bench-pw";
  static constexpr const char* kDatabase = "stock";

  // `program`: the qorvan-server to run; `folder`: the benchmark's folder (ends in '/').
  TServerProgram(std::string program, std::string folder);
  ~TServerProgram();
  TServerProgram(const TServerProgram&) = delete;
  TServerProgram& operator=(const TServerProgram&) = delete;

  // Writes the configuration (the database's folder is `folder`stock), then starts serving with
  // `maxConnections` logged-in connections and the user capped at as many; raises std::runtime_error
  // with the program's own words when it does not start.
  void Start(int maxConnections, const std::vector<std::string>& extraOptions = {});
  int Port() const { return FPort; }
  pid_t Pid() const { return FPid; }
  std::string DatabaseFolder() const { return FFolder + "stock"; }

private:
  // Runs the program to its end with `arguments`, its output into console.out; its exit status.
  int RunToEnd(const std::vector<std::string>& arguments);
  pid_t Spawn(const std::vector<std::string>& arguments);

  std::string FProgram, FFolder;
  pid_t FPid = -1;
  int FPort = 0;
};

} // namespace qorvan::bench
