/*
 * Turns the values of the --add-database, --add-user and --grant options into TConfigCommand
 * records and carries them out on a server configuration file. The Parse functions check only the
 * form of the text and throw EServerOptionError when it is wrong. RunConfigCommands then opens the
 * configuration, applies the records in the order given and returns one message for each; the
 * first one that fails ends the run with an exception.
 */
#include "config_commands.h"

#include "server_options.h"

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/server/server_config_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qorvan {

namespace config_commands {

// The position of a name is its bit in the rights mask, so the order here must not change.
const char* const kRightNames[] = {"read", "insert", "update",   "delete", "create", "alter",
                                   "drop", "rename", "maintain", "backup", "restore"};

// Builds the mask from a comma-separated list: "read,update" sets bits 0 and 2, which gives 5.
// Names must match exactly, with no blanks around them, and a repeated name changes nothing. "all"
// counts only as the whole list; inside a longer list it is an unknown right.
int32_t ParseRights(const std::string& list) {
  if (list == "all")
    return TConfiguration::GetAdminRights();
  int32_t rights = 0;
  size_t start = 0;
  // The test includes the end of the text, so an empty list or a trailing comma yields an empty
  // name and is refused as unknown.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (int32_t bit = 0; bit < 11; ++bit)
      if (name == kRightNames[bit]) {
        rights |= 1 << bit;
        known = true;
      }
    if (!known)
      throw EServerOptionError("Unknown right: '" + name +
                               "' (read, insert, update, delete, create, alter, "
                               "drop, rename, maintain, backup, restore or all)");
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return rights;
}

} // namespace config_commands

// Splits at the first '=', so the folder may itself contain one. Both sides must be non-empty.
TConfigCommand ParseAddDatabase(const std::string& text) {
  size_t equals = text.find('=');
  if (equals == 0 || equals == std::string::npos || equals + 1 == text.size())
    throw EServerOptionError("Invalid value for --add-database: '" + text + "' (NAME=FOLDER)");
  return {TConfigCommand::TKind::AddDatabase, text.substr(0, equals), text.substr(equals + 1)};
}

TConfigCommand ParseAddUser(const std::string& text) {
  size_t equals = text.find('=');
  // Without '=' the position is npos, and substr then takes the whole text as the name.
  TConfigCommand command{TConfigCommand::TKind::AddUser, text.substr(0, equals), ""};
  if (command.Name.empty())
    throw EServerOptionError("Invalid value for --add-user: '" + text + "' (NAME or NAME=CONNECTIONS)");
  if (equals != std::string::npos) {
    const std::string count = text.substr(equals + 1);
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(count.c_str(), &end, 10);
    // The end pointer catches trailing characters, as in "5x", and errno catches a number too
    // large for long. The upper limit makes the cast to 16 bits below lossless.
    if (count.empty() || *end != '\0' || errno != 0 || number < 1 || number > 65535)
      throw EServerOptionError("Invalid value for --add-user: '" + text +
                               "' (CONNECTIONS is a whole number from 1 to 65535)");
    command.MaxConnections = static_cast<uint16_t>(number);
  }
  return command;
}

TConfigCommand ParseGrant(const std::string& text) {
  // The colon is looked for only after the '=', so a colon in the database name does no harm.
  // "SALES=ANA:read,backup" gives database SALES, user ANA and rights 1 + 512 = 513.
  size_t equals = text.find('='), colon = text.find(':', equals == std::string::npos ? 0 : equals);
  if (equals == 0 || equals == std::string::npos || colon == std::string::npos || colon == equals + 1)
    throw EServerOptionError("Invalid value for --grant: '" + text + "' (DATABASE=USER:RIGHT,RIGHT...)");
  return {TConfigCommand::TKind::Grant, text.substr(0, equals), text.substr(equals + 1, colon - equals - 1),
          config_commands::ParseRights(text.substr(colon + 1))};
}

// Throws std::runtime_error at the first command that cannot be done; the messages gathered so far
// are then lost to the caller, though the commands before it have already run.
std::vector<std::string> RunConfigCommands(const std::string& configFile, const TSecretText& configPassword,
                                           const std::string& adminUser, const TSecretText& adminPassword,
                                           const TSecretText& newUserPassword,
                                           const std::vector<TConfigCommand>& commands) {
  const std::string fileName = ConfigurationFileName(configFile);
  TConfiguration configuration;
  configuration.SetDefaultAdministrator(adminUser, adminPassword);
  // An empty password selects the engine's built-in one. What the store reports goes to stderr,
  // apart from the returned messages.
  configuration.SetStore(std::make_shared<TConfigurationStore>(
      fileName, configPassword.IsEmpty() ? DataEngine().BuiltInPassword : configPassword,
      [](uint8_t, const std::string& text) { std::fprintf(stderr, "qorvan-server: %s\n", text.c_str()); }));
  configuration.ReadFromFile();
  std::vector<std::string> done;
  for (const TConfigCommand& command : commands) {
    bool changed = false, directoryError = false;
    std::string what;
    switch (command.Kind) {
    case TConfigCommand::TKind::AddDatabase:
      what = "database " + command.Name + " (" + command.Value + ")";
      changed = configuration.AddDatabase(command.Name, "", command.Value, directoryError);
      break;
    case TConfigCommand::TKind::AddUser:
      // Checked when the command is reached, not up front. All users added in one run get this
      // same password.
      if (newUserPassword.IsEmpty())
        throw std::runtime_error("No password for the user " + command.Name +
                                 ": give user_password in the password file or QORVAN_USER_PASSWORD");
      what = "user " + command.Name;
      changed = configuration.AddUser(command.Name, newUserPassword, "", false, command.MaxConnections);
      break;
    case TConfigCommand::TKind::Grant:
      what = "rights of " + command.Value + " on database " + command.Name;
      // Tries to change an existing entry first and adds one only when that returns false, so the
      // same option serves a new user of the database and one already listed.
      changed = configuration.ModifyDatabaseUser(command.Name, command.Value, command.Rights) ||
                configuration.AddDatabaseUser(command.Name, command.Value, command.Rights);
      break;
    }
    // directoryError is handed only to AddDatabase, so it picks the text for that command alone;
    // otherwise the kind of command decides the reason given.
    if (!changed)
      throw std::runtime_error("Cannot add the " + what +
                               (directoryError                                 ? ": the folder cannot be made"
                                : command.Kind == TConfigCommand::TKind::Grant ? ": no such database"
                                                                               : ": it exists already"));
    done.push_back("qorvan-server: " + fileName + ": added the " + what);
  }
  return done;
}

} // namespace qorvan
