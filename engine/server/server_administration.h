#pragma once

// The administration of one database server's configuration with its checks: each operation refuses
// with the engine error that names what was wrong (the server's name as the remote name), else acts on
// the configuration, which writes its file itself (9218 when that fails). Both the administration
// listener's requests and the engine's own server administration go through these.
//
// Passwords are never read back (GetUser gives none) and an empty new password keeps the old one.
// Any thread may call; the configuration serialises its changes.

#include "engine/runtime/secret_text.h"
#include "engine/server/server_configuration.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

class TDataServer;

class TServerAdministration {
public:
  explicit TServerAdministration(TDataServer& server);

  // ---- Users: 11290 blank name, 11291 no such user, 11292 exists ----
  void CheckUserName(const std::string& userName);
  void AddUser(const std::string& userName, const TSecretText& password, const std::string& description,
               bool isAdministrator, uint16_t maxConnections);
  void ModifyUser(const std::string& userName, const TSecretText& password, const std::string& description,
                  bool isAdministrator, uint16_t maxConnections);
  void ModifyUserPassword(const std::string& userName, const TSecretText& password);
  void DeleteUser(const std::string& userName);
  void GetUser(const std::string& userName, std::string& description, bool& isAdministrator,
               uint16_t& maxConnections);

  // ---- Databases (procedures below): 11293 blank, reserved name or refused folder, 11294 no such
  // database, 11295 exists, 11296 blank pattern, 11297 no such pattern, 11298 pattern exists ----
  // 11293 for a blank name and for the names "Memory" and "Remote_Query" in any letter case.
  void CheckDatabaseName(const std::string& name);
  void AddDatabase(const std::string& name, const std::string& description, const std::string& path);
  void ModifyDatabase(const std::string& name, const std::string& description, const std::string& path);
  void DeleteDatabase(const std::string& name);
  void GetDatabase(const std::string& name, std::string& description, std::string& path);
  void GetDatabaseUserNames(const std::string& name, std::vector<std::string>& patterns);

  // ---- Procedures: 11299 blank, 11300 no such procedure, 11301 exists, 11302 blank pattern, 11303 no
  // such pattern, 11304 pattern exists ----
  void CheckProcedureName(const std::string& name);
  void AddProcedure(const std::string& name, const std::string& description);
  void ModifyProcedure(const std::string& name, const std::string& description);
  void DeleteProcedure(const std::string& name);
  void GetProcedure(const std::string& name, std::string& description);
  void GetProcedureUserNames(const std::string& name, std::vector<std::string>& patterns);

  // ---- Patterns of either kind (`procedure` selects the procedures) ----
  void CheckPattern(bool procedure, const std::string& name, const std::string& pattern);
  // The database or procedure must exist.
  void CheckGrant(bool procedure, const std::string& name);
  void AddGrantUser(bool procedure, const std::string& name, const std::string& pattern, int32_t rights);
  void ModifyGrantUser(bool procedure, const std::string& name, const std::string& pattern, int32_t rights);
  void DeleteGrantUser(bool procedure, const std::string& name, const std::string& pattern);
  int32_t GetGrantUser(bool procedure, const std::string& name, const std::string& pattern);

  // ---- Events: 11305 blank, 11306 no such event, 11307 exists ----
  void CheckEventName(const std::string& name);
  void AddEvent(const std::string& name, const TConfigEventValues& values);
  void ModifyEvent(const std::string& name, const TConfigEventValues& values);
  void DeleteEvent(const std::string& name);
  void GetEvent(const std::string& name, TConfigEventState& state);

  // ---- Settings: a time-out below 60 seconds becomes 60; the dead-session sweep takes the new
  // interval at once ----
  void ModifyServerConfig(TServerConfigValues values);

private:
  TDataServer& FServer;
  TConfiguration& FConfiguration;
};

} // namespace qorvan
