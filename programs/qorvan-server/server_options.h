#pragma once

// Command line and secrets of the qorvan-server program. Passwords never come from the command line:
// they are read from a password file that only its owner may read (mode 0600 or stricter) or from the
// environment.

#include "engine/core/data_server.h"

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
  size_t MaxFrameSize = 0; // 0: the server's default
  std::string PasswordFile;
  bool ShowHelp = false;
};

// Parses argv; raises std::runtime_error with a message for the user on a bad option, an unreadable or
// too open password file, or a missing administrator password.
TServerProgramOptions ParseServerOptions(const std::vector<std::string>& arguments);
std::string ServerUsage();

} // namespace qorvan
