#pragma once

// TConfiguration: what the database server is configured with: server settings (login denial,
// connection limit, time-outs, dead-session handling, temporary folder, admitted and blocked address
// patterns) and the server users with their per-user connection counts.
//
// Passwords are kept only as salted slow hashes (libsodium's crypto_pwhash_str); nothing returns them.
// Every operation takes the configuration's own re-entrant lock; any thread may call.

#include "engine/runtime/secret_text.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

// Settings that the server reads as a whole.
struct TServerConfigValues {
  bool DenyLogins = false;
  uint16_t MaxConnections = 100;
  uint16_t Timeout = 300;
  uint16_t DeadSessionInterval = 30;
  uint16_t DeadSessionExpires = 43200;
  uint16_t MaxDeadSessions = 64;
  std::string TemporaryDirectory;
  std::vector<std::string> AuthorizedAddresses;
  std::vector<std::string> BlockedAddresses;
};

inline constexpr int32_t kAdminRights = 2047;

class TConfiguration {
public:
  TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // The defaults: every address admitted ("*"), the settings above, no users.
  void SetDefault();
  TServerConfigValues GetServer() const;
  void ModifyServer(const TServerConfigValues& values);
  // When the temporary folder does not exist it is created; when that is impossible the system's
  // temporary folder becomes the setting.
  void CheckTemporaryDirectory();

  // Users (names compared without regard to case). False when the name exists.
  bool AddUser(const std::string& userName, const TSecretText& password, const std::string& description,
               bool isAdministrator, uint16_t maxConnections);
  bool DeleteUser(const std::string& userName);
  bool ModifyUserPassword(const std::string& userName, const TSecretText& password);
  std::vector<std::string> GetUserList() const;
  // True when the user exists and the password matches its hash.
  bool LoginUser(const std::string& userName, const TSecretText& password) const;
  bool CheckForAdministrator(const std::string& userName) const;
  // Counts one more connection of the user when it stays within the user's limit; false (nothing
  // counted) otherwise and for an unknown user.
  bool CheckUserMaxConnections(const std::string& userName);
  // Gives one counted connection back (never below 0).
  void DisconnectUser(const std::string& userName);
  int32_t UserConnections(const std::string& userName) const;

  // The address must match an admitted pattern and no blocked one (patterns: "*" any run, case
  // ignored). The address is taken in its IPv4 form when it is an IPv4 address mapped into IPv6.
  bool CheckIPAddress(const std::string& address) const;

  // Hash strength for new passwords: the interactive limits by default; tests may ask for the least.
  static void SetFastPasswordHashes(bool fast);

private:
  struct TConfigUser {
    std::string Name;
    std::string PasswordHash;
    std::string Description;
    bool Administrator = false;
    uint16_t MaxConnections = 100;
    uint16_t CurConnections = 0;
  };
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  const TConfigUser* FindUser(const std::string& userName) const;
  TConfigUser* FindUser(const std::string& userName);

  mutable std::recursive_mutex FSection;
  TServerConfigValues FValues;
  std::map<std::string, TConfigUser, TNoCase> FUsers;
};

// A salted slow hash of a password; raises std::runtime_error when hashing fails (out of memory).
std::string HashServerPassword(const TSecretText& password);
bool VerifyServerPassword(const std::string& hash, const TSecretText& password);

} // namespace qorvan
