#pragma once

// Changes an administrator makes to the configuration file from the host, with the server stopped:
// databases (folders), users and their rights. They go through the configuration's own operations and
// are written as every change is; the running server makes the same changes through its
// administration requests.

#include "engine/runtime/secret_text.h"

#include <string>
#include <vector>

namespace qorvan {

struct TConfigCommand {
  enum class TKind { AddDatabase, AddUser, Grant } Kind;
  // AddDatabase: name, folder. AddUser: name, connections at once. Grant: database, user-name pattern,
  // rights.
  std::string Name, Value;
  int32_t Rights = 0;
  uint16_t MaxConnections = kDefaultUserConnections;
  static constexpr uint16_t kDefaultUserConnections = 100;
};

// "NAME=FOLDER" for --add-database; raises EServerOptionError for a bad form.
TConfigCommand ParseAddDatabase(const std::string& text);
// "NAME" or "NAME=CONNECTIONS" for --add-user: the user's connections at once, 1 to 65535 (default
// 100); raises EServerOptionError for a bad form.
TConfigCommand ParseAddUser(const std::string& text);
// "DATABASE=PATTERN:RIGHT,RIGHT..." for --grant; rights by name (read, insert, update, delete, create,
// alter, drop, rename, maintain, backup, restore) or "all".
TConfigCommand ParseGrant(const std::string& text);

// Loads the file (a new one gets the administrator), applies the commands in order and writes it.
// Returns the lines to show; raises std::runtime_error naming the command that failed.
std::vector<std::string> RunConfigCommands(const std::string& configFile, const TSecretText& configPassword,
                                           const std::string& adminUser, const TSecretText& adminPassword,
                                           const TSecretText& newUserPassword,
                                           const std::vector<TConfigCommand>& commands);

} // namespace qorvan
