#pragma once

// TConfiguration: what the database server is configured with: server settings (login denial,
// connection limit, time-outs, dead-session handling, temporary folder, admitted and blocked address
// patterns), the server users with their per-user connection counts, the databases and server
// procedures with the user-name patterns and rights that reach them, and the scheduled events.
//
// Names are compared without regard to case; each list holds a name at most once and keeps its names
// in that order. Operations that find nothing to act on (or a name already present, for an add) return
// false and change nothing.
//
// Passwords are kept only as salted slow hashes (libsodium's crypto_pwhash_str); nothing returns them.
// A plain password read from an old configuration file logs in once and is then replaced by its hash.
// Every operation takes the configuration's own re-entrant lock; any thread may call.
//
// With a store attached (SetStore), every change is written to the configuration file before the
// operation returns; a write that fails raises EQORVANEngineError 9218 (the change stays in memory and
// IsDirty stays set, so the next change or WriteToFile tries again). Without a store changes stay in
// memory.

#include "engine/runtime/date_time.h"
#include "engine/runtime/secret_text.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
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

// Every database right (bits 0 to 10: read, insert, update, delete, create, alter, drop, rename,
// maintain, backup, restore).
inline constexpr int32_t kAdminRights = 2047;
inline constexpr int32_t kRightRead = 1;
// The one procedure right: execute.
inline constexpr int32_t kProcedureExecute = 1;

// A scheduled event's settings as they are stored (their meaning is the scheduler's).
struct TConfigEventValues {
  std::string Description;
  uint8_t RunType = 0;
  TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  uint16_t Interval = 0;
  std::array<bool, 7> Days{};    // Sunday first
  uint8_t DayOfMonth = 0;        // 1-31, or 32-36: first to fourth and last day of week in the month
  uint8_t DayOfWeek = 0;         // 1 Sunday to 7 Saturday
  std::array<bool, 12> Months{}; // January first
};

// An event with what the server keeps of its runs.
struct TConfigEventState {
  TConfigEventValues Values;
  TDateTime LastRun = 0; // start of the last completed run, 0 before any
  bool InProgress = false;
  TDateTime StartRun = 0;
};

// Everything a configuration file holds, in list order: what the store reads and writes.
struct TConfigUserRecord {
  std::string Name, FullName;
  // A hash made by HashServerPassword, or (read from an old file) the plain password.
  std::string Password;
  std::string Description;
  bool Administrator = false;
  uint16_t MaxConnections = 100;
};
struct TConfigGrantRecord {
  std::string Name, Description;
  std::string Path; // databases only
  std::vector<std::pair<std::string, int32_t>> AuthorizedUsers;
};
struct TConfigEventRecord {
  std::string Name;
  TConfigEventValues Values;
  TDateTime LastRun = 0;
};
struct TConfigurationContents {
  TServerConfigValues Server;
  std::vector<TConfigUserRecord> Users;
  std::vector<TConfigGrantRecord> Databases, Procedures;
  std::vector<TConfigEventRecord> Events;
};

class TConfigurationStore;

class TConfiguration {
public:
  TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // The defaults: every address admitted ("*"), the settings above, and the default administrator
  // when one was given (SetDefaultAdministrator); entries present stay as they are.
  void SetDefault();
  // The account SetDefault adds to a new configuration ("Server Administrator"); its password is kept
  // only as a hash. Without one a new configuration has no user.
  void SetDefaultAdministrator(const std::string& userName, const TSecretText& password);

  // ---- The configuration file ----
  // The file every change is written to (null: none; changes stay in memory).
  void SetStore(std::shared_ptr<TConfigurationStore> store);
  // The store's configuration password (see TConfigurationStore::SetPassword).
  void SetPassword(const TSecretText& password);
  // Loads the file through the store (see TConfigurationStore::Load); SetDefault when there is none or
  // it cannot be read. Leaves IsDirty false. False when the defaults were taken.
  bool ReadFromFile();
  // Writes the configuration when IsDirty; raises 9218 when the write fails (IsDirty stays set).
  void WriteToFile();
  bool IsDirty() const;
  // A copy of everything a file holds; AddContents adds entries to the lists as they stand (a name
  // present, or repeated in `contents`, keeps its first entry) and replaces the settings.
  TConfigurationContents Contents() const;
  void AddContents(const TConfigurationContents& contents);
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
  // Replaces description, administrator flag and connection limit, and the password unless the new
  // one is empty (an empty text means "unchanged").
  bool ModifyUser(const std::string& userName, const TSecretText& password, const std::string& description,
                  bool isAdministrator, uint16_t maxConnections);
  // The stored password is never returned: `password` comes back empty.
  bool GetUser(const std::string& userName, TSecretText& password, std::string& description,
               bool& isAdministrator, uint16_t& maxConnections) const;
  std::vector<std::string> GetUserList() const;
  // True when the user exists and the password matches its hash.
  // A plain password of an old file is compared in constant time and, when it matches, replaced by its
  // hash (written to the file).
  bool LoginUser(const std::string& userName, const TSecretText& password);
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

  // ---- Databases ----
  std::vector<std::string> GetAllDatabaseList() const;
  // Every database, or with checkForAdmin those the user may open (administrator, or read right).
  std::vector<std::string> GetDatabaseList(const std::string& userName, bool checkForAdmin) const;
  // A non-empty path must be an existing folder or be made with its missing parents; when it cannot
  // be, the result is false with directoryError set. An empty path is accepted as it is.
  bool AddDatabase(const std::string& name, const std::string& description, const std::string& dataPath,
                   bool& directoryError);
  bool ModifyDatabase(const std::string& name, const std::string& description, const std::string& dataPath,
                      bool& directoryError);
  bool DeleteDatabase(const std::string& name);
  bool GetDatabase(const std::string& name, std::string& description, std::string& dataPath) const;
  // User-name patterns ("*" any run, case ignored) with their rights.
  bool GetDatabaseUserList(const std::string& name, std::vector<std::string>& patterns) const;
  bool AddDatabaseUser(const std::string& name, const std::string& pattern, int32_t rights);
  bool ModifyDatabaseUser(const std::string& name, const std::string& pattern, int32_t rights);
  bool DeleteDatabaseUser(const std::string& name, const std::string& pattern);
  bool GetDatabaseUser(const std::string& name, const std::string& pattern, int32_t& rights) const;
  // True with the database's folder as a full path when the user may open it.
  bool CheckForDatabase(const std::string& userName, const std::string& name, std::string& dataPath) const;
  // Every right for an administrator, else the rights of the first pattern (in list order) that
  // matches the user; 0 for an unknown database.
  int32_t GetDatabaseRights(const std::string& userName, const std::string& name) const;
  static int32_t GetAdminRights() { return kAdminRights; }

  // ---- Server procedures (as databases, without folders; the right is execute) ----
  std::vector<std::string> GetAllProcedureList() const;
  std::vector<std::string> GetProcedureList(const std::string& userName, bool checkForAdmin) const;
  bool AddProcedure(const std::string& name, const std::string& description);
  bool ModifyProcedure(const std::string& name, const std::string& description);
  bool DeleteProcedure(const std::string& name);
  bool GetProcedure(const std::string& name, std::string& description) const;
  bool GetProcedureUserList(const std::string& name, std::vector<std::string>& patterns) const;
  bool AddProcedureUser(const std::string& name, const std::string& pattern, int32_t rights);
  bool ModifyProcedureUser(const std::string& name, const std::string& pattern, int32_t rights);
  bool DeleteProcedureUser(const std::string& name, const std::string& pattern);
  bool GetProcedureUser(const std::string& name, const std::string& pattern, int32_t& rights) const;
  bool CheckForProcedure(const std::string& userName, const std::string& name) const;

  // ---- Scheduled events ----
  std::vector<std::string> GetEventList() const;
  bool AddEvent(const std::string& name, const TConfigEventValues& values);
  // Replaces the settings; the last run and the run in progress stay.
  bool ModifyEvent(const std::string& name, const TConfigEventValues& values);
  bool DeleteEvent(const std::string& name);
  bool GetEvent(const std::string& name, TConfigEventState& state) const;
  // Marks a run; setting it notes `now` as the run's start.
  bool ModifyEventInProgress(const std::string& name, bool inProgress, TDateTime now);
  // The last run becomes the start of the latest run.
  bool ModifyEventLastRun(const std::string& name);

  // Hash strength for new passwords: the interactive limits by default; tests may ask for the least.
  static void SetFastPasswordHashes(bool fast);

private:
  struct TConfigUser {
    std::string Name;
    std::string FullName;
    std::string PasswordHash; // or a plain password read from an old file, until its first login
    std::string Description;
    bool Administrator = false;
    uint16_t MaxConnections = 100;
    uint16_t CurConnections = 0;
  };
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  // A database or a procedure: its patterns map to rights, walked in their sorted order.
  struct TConfigGrant {
    std::string Description;
    std::string Path;
    std::map<std::string, int32_t, TNoCase> AuthorizedUsers;
    int32_t Authorize(const std::string& userName) const;
  };
  using TGrants = std::map<std::string, TConfigGrant, TNoCase>;
  struct TConfigEvent {
    std::string Name;
    TConfigEventState State;
  };

  bool LoginPlainUser(const std::string& userName, const std::string& plain, const TSecretText& password);
  const TConfigUser* FindUser(const std::string& userName) const;
  TConfigUser* FindUser(const std::string& userName);
  static std::vector<std::string> Names(const TGrants& grants);
  std::vector<std::string> Visible(const TGrants& grants, const std::string& userName, bool checkForAdmin,
                                   int32_t right) const;
  // The pattern operations both kinds share.
  bool GrantUserList(const TGrants& grants, const std::string& name,
                     std::vector<std::string>& patterns) const;
  bool AddGrantUser(TGrants& grants, const std::string& name, const std::string& pattern, int32_t rights);
  bool ModifyGrantUser(TGrants& grants, const std::string& name, const std::string& pattern, int32_t rights);
  bool DeleteGrantUser(TGrants& grants, const std::string& name, const std::string& pattern);
  bool GetGrantUser(const TGrants& grants, const std::string& name, const std::string& pattern,
                    int32_t& rights) const;
  // Makes a non-empty database folder exist; false when it cannot.
  static bool EnsureFolder(const std::string& path);

  // Marks a change and writes it through the store (under the lock).
  void Changed();

  mutable std::recursive_mutex FSection;
  std::shared_ptr<TConfigurationStore> FStore;
  bool FIsDirty = false;
  std::string FDefaultAdminName;
  std::string FDefaultAdminHash;
  TServerConfigValues FValues;
  std::map<std::string, TConfigUser, TNoCase> FUsers;
  TGrants FDatabases, FProcedures;
  std::map<std::string, TConfigEvent, TNoCase> FEvents;
};

// A salted slow hash of a password; raises std::runtime_error when hashing fails (out of memory).
std::string HashServerPassword(const TSecretText& password);
bool VerifyServerPassword(const std::string& hash, const TSecretText& password);
// Whether a stored password is a hash of HashServerPassword's making (else a plain one of an old file).
bool IsServerPasswordHash(const std::string& stored);

} // namespace qorvan
