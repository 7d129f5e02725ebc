/*
 * Builds a throwaway PostgreSQL cluster by running the server's own command-line programs as child
 * processes, and takes it down again. Start finds the programs, makes the folder, picks a port,
 * then runs initdb and pg_ctl in that order, and the first step that fails ends it with a reason.
 * The destructor reads the members Start filled on its way to decide what there is to stop and to
 * remove, so a Start that ended halfway is cleaned up too.
 */
#include "bench/postgres_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qorvan::bench {
namespace postgres_peer {

namespace fs = std::filesystem;

bool Executable(const fs::path& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// The folder holding both initdb and pg_ctl: the search path first, then the packaged versions.
std::string FindPrograms() {
  std::vector<fs::path> folders;
  if (const char* path = std::getenv("PATH")) {
    std::string text = path;
    // Splits at the colons and skips empty entries: "/a::/b" gives "/a" at start 0, nothing at
    // start 3 and "/b" at start 4, where min turns "not found" into the size 6; start 7 then ends
    // the loop.
    for (size_t start = 0; start <= text.size();) {
      const size_t colon = std::min(text.find(':', start), text.size());
      if (colon > start)
        folders.emplace_back(text.substr(start, colon - start));
      start = colon + 1;
    }
  }
  // With an error code a missing folder gives an empty walk instead of an exception.
  std::error_code error;
  std::vector<fs::path> packaged;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error))
    packaged.push_back(entry.path() / "bin");
  // Sorting through reverse iterators puts the greatest path first, so the folder of version 16 is
  // tried before that of 15.
  std::sort(packaged.rbegin(), packaged.rend());
  folders.insert(folders.end(), packaged.begin(), packaged.end());
  for (const fs::path& folder : folders)
    if (Executable(folder / "initdb") && Executable(folder / "pg_ctl"))
      return fs::canonical(folder / "initdb", error).parent_path().string();
  return {};
}

// Runs the program with its arguments (as the "postgres" account when this process is root), its
// output into `log`; answers whether it exited with 0.
bool Run(std::vector<std::string> arguments, const std::string& log) {
  // The words go in front, so execvp starts runuser, which then starts the program.
  if (::geteuid() == 0)
    arguments.insert(arguments.begin(), {"runuser", "-u", "postgres", "--"});
  // These pointers lead into the strings of `arguments`, which must not change from here on. The
  // array is built before the fork, so the child has nothing to allocate.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    // Appending keeps the output of earlier runs in the same log. The descriptor itself closes at
    // exec, while its copies 1 and 2 stay open for the program.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execvp(argv[0], argv.data());
    // Reached only when execvp failed. _Exit leaves without running the exit handlers inherited
    // from the parent, which sees 127 and answers false.
    std::_Exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which then returns -1 and is repeated.
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return 0;
  // The port stays 0 in the address, which lets the kernel choose one at bind; getsockname then
  // tells which. A failure on the way answers 0.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

} // namespace postgres_peer

// The server stops before its folder goes: "fast" disconnects clients instead of waiting for them,
// and -w returns once the shutdown is complete.
TPostgresPeer::~TPostgresPeer() {
  namespace pp = postgres_peer;
  if (FRunning)
    pp::Run({FPrograms + "/pg_ctl", "-D", FFolder + "/data", "-m", "fast", "-w", "stop"}, FFolder + "/log");
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
}

bool TPostgresPeer::Fail(const std::string& why) {
  FSkipped = why;
  return false;
}

bool TPostgresPeer::Start(const std::string& settings) {
  namespace pp = postgres_peer;
  FPrograms = pp::FindPrograms();
  if (FPrograms.empty())
    return Fail("PostgreSQL's initdb and pg_ctl were not found");
  // mkdtemp replaces the six X in place. FFolder is set only after it succeeded, so the destructor
  // has no folder to remove otherwise.
  std::string pattern = (std::filesystem::temp_directory_path() / "durable_pg.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Fail("no temporary folder");
  FFolder = pattern;
  // mkdtemp gives access to the owner alone, so the account that initdb runs under must own the
  // folder.
  if (::geteuid() == 0) {
    const passwd* account = ::getpwnam("postgres");
    if (account == nullptr || ::chown(FFolder.c_str(), account->pw_uid, account->pw_gid) != 0)
      return Fail("running as root without a \"postgres\" account to own the cluster");
  }
  FPort = pp::FreePort();
  const std::string log = FFolder + "/log";
  if (!pp::Run({FPrograms + "/initdb", "-D", FFolder + "/data", "-U", "bench", "-A", "trust", "-E", "UTF8",
                "--no-locale"},
               log))
    return Fail("initdb failed (see " + log + ")");
  // Durable defaults said out loud: every commit waits for its WAL to be flushed.
  const std::string options = "-p " + std::to_string(FPort) + " -k " + FFolder +
                              " -c listen_addresses=127.0.0.1 -c fsync=on -c synchronous_commit=on"
                              " -c full_page_writes=on " +
                              settings;
  // -w waits until the server accepts connections, so a caller may connect as soon as Start
  // answers true.
  if (!pp::Run({FPrograms + "/pg_ctl", "-D", FFolder + "/data", "-o", options, "-l",
                FFolder + "/data/server.log", "-w", "start"},
               log))
    return Fail("the server did not start (see " + log + ")");
  FRunning = true;
  return true;
}

// "bench" is the superuser named to initdb, "postgres" a database each new cluster has; no
// password is needed under "-A trust".
std::string TPostgresPeer::ConnectionText() const {
  return "host=127.0.0.1 port=" + std::to_string(FPort) + " user=bench dbname=postgres";
}

} // namespace qorvan::bench
