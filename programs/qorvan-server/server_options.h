#pragma once

// Command line and secrets of the qorvan-server program. Passwords never come from the command line:
// they are read from a password file that only its owner may read (mode 0600 or stricter) or from the
// environment.

#include "config_commands.h"

#include "engine/core/data_server.h"
#include "engine/server/data_server.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace qorvan {

struct TServerProgramOptions {
  TServerSettings Settings;
  std::string AdminUser = "Admin";
  TSecretText AdminPassword;
  std::string TemporaryDirectory;
  std::string LogFile; // empty: standard error
  size_t LogRingSize = 1000;
  // The guards against hostile peers (--limit NAME=VALUE).
  TServerLimits Limits;
  // The configuration's limit of logged-in data connections; below 0: the configuration's own.
  int32_t MaxConnections = -1;
  // The C library's memory arenas, and the size from which a block gets pages of its own that go back
  // to the system when freed: with both bounded, the process returns near its size after a burst.
  int32_t MemoryArenas = 2;
  size_t MemoryMapThreshold = size_t{128} << 10;
  std::string PasswordFile;
  bool ShowHelp = false;
  // Listening beyond the loopback address with a configuration file under the built-in key.
  bool AllowBuiltInConfigKey = false;
  // Changes to the configuration file made before (instead of) serving, and the password of the users
  // they add.
  std::vector<TConfigCommand> ConfigCommands;
  TSecretText NewUserPassword;
};

// A mistake on the command line (as opposed to a secret that cannot be read).
class EServerOptionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Parses argv; raises EServerOptionError for an unknown option or a bad value, std::runtime_error with a
// message for the user (and the system's reason) for an unreadable or too open password file or a
// missing administrator password.
TServerProgramOptions ParseServerOptions(const std::vector<std::string>& arguments);
std::string ServerUsage();

} // namespace qorvan
