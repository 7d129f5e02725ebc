#pragma once

// Where qsql's statements run, and opening it: a folder here, or a database of a server reached over an
// enciphered connection. Secrets come from a password file or the environment, never from the command
// line. Every failure to open is one line naming the engine's code and text, and an exit status of its
// own.

#include "engine/runtime/secret_text.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TDataDirectory;
class TDataEngine;

// qsql's exit statuses; its --help lists them.
enum TQsqlExit : int {
  kQsqlAllRan = 0,
  kQsqlStatementFailed = 1,
  kQsqlUsage = 2,
  kQsqlNotOpened = 3,    // the server cannot be reached, refuses the connection, or the database cannot open
  kQsqlInvalidLogin = 4, // the server refused the user name or the password
  kQsqlWrongKey = 5,     // the server could not read the login: the connection key is not the server's
};

struct TQsqlTarget {
  std::string Folder;
  bool Remote = false;
  std::string Host;
  int32_t Port = 0;
  std::string User;
  std::string Database;
  // The connection key (encryption_password) and the user's login password (user_password).
  TSecretText Key, Password;
  bool BuiltInKey = false;
};

// Reads `encryption_password` and `user_password` from the password file (mode 0600; the server's own
// keys admin_user, admin_password and config_password are skipped, so one file can serve a server and
// a client on one machine), then QORVAN_ENCRYPTION_PASSWORD and QORVAN_USER_PASSWORD for what the file
// does not give. Raises std::runtime_error for a file that cannot be read or holds an unknown key.
void ReadQsqlSecrets(const std::string& passwordFile, TQsqlTarget& target);

// The target's database on a new session of `engine`, or null after writing the refusal's line to
// standard error and setting `exitStatus`.
TDataDirectory* OpenQsqlTarget(TDataEngine& engine, const TQsqlTarget& target, int& exitStatus);

} // namespace qorvan
