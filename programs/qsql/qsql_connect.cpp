#include "programs/qsql/qsql_connect.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_secret_file.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/silent_abort.h"
#include "programs/qsql/qsql_output.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace qorvan {

namespace {

// Seconds a request may wait for its reply; a refused login is answered only after the server's delay.
constexpr uint16_t kQsqlTimeOutSeconds = 60;

void PrintRefusal(const EQORVANEngineError& error, const std::string& hint = {}) {
  std::cerr << "qsql: " << ErrorLine(error) << hint << "\n";
}

// The engine's error for a code about the server at `location`.
EQORVANEngineError ServerError(uint16_t code, const std::string& location) {
  TLastError record;
  record.ErrorNumber = code;
  record.Context.RemoteName = location;
  return EQORVANEngineError(code, record);
}

// Connects and logs in. The session asks its login callback for other credentials only after the
// server refused the ones it was given (11287); qsql has no others to offer, so that refusal ends the
// login at once rather than costing two more of the server's growing refusal delays.
bool LogIn(TDataSession& session, const TQsqlTarget& target, int& exitStatus) {
  const std::string location = target.Host;
  bool refused = false;
  session.Remote().SetLoginCallback([&refused](std::string&, std::string&) {
    refused = true;
    return false;
  });
  try {
    session.Remote().Connect();
  } catch (const EQORVANEngineError& error) {
    PrintRefusal(error);
    exitStatus = kQsqlNotOpened;
    return false;
  }
  try {
    session.Remote().Login();
    return true;
  } catch (const EAbort&) {
    if (!refused)
      throw;
    PrintRefusal(ServerError(QORVAN_REMOTEINVLOGIN, location), " (user name or password)");
    exitStatus = kQsqlInvalidLogin;
  } catch (const EQORVANEngineError& error) {
    if (error.ErrorCode() == QORVAN_REMOTEINVLOGIN) {
      PrintRefusal(error, " (user name or password)");
      exitStatus = kQsqlInvalidLogin;
    } else if (error.ErrorCode() == QORVAN_REMOTECOMMLOST) {
      // The connect exchange travels plain and succeeded; the login is the first enciphered frame. A
      // server that holds another key cannot read it and drops the connection, and its answer cannot
      // be read here: the line says which key to check.
      PrintRefusal(error, ": the server could not read the login; the connection key (encryption_password) "
                          "is not the server's");
      exitStatus = kQsqlWrongKey;
    } else {
      PrintRefusal(error);
      exitStatus = kQsqlNotOpened;
    }
  }
  return false;
}

} // namespace

void ReadQsqlSecrets(const std::string& passwordFile, TQsqlTarget& target) {
  if (!passwordFile.empty())
    for (const auto& [key, value] : ReadSecretFile(passwordFile)) {
      if (key == "encryption_password")
        target.Key = TSecretText(value);
      else if (key == "user_password")
        target.Password = TSecretText(value);
      else if (key != "admin_user" && key != "admin_password" && key != "config_password")
        throw std::runtime_error("The password file " + passwordFile + " holds an unknown key: " + key);
    }
  auto fromEnvironment = [](TSecretText& secret, const char* name) {
    if (secret.IsEmpty())
      if (const char* text = std::getenv(name); text && *text)
        secret = TSecretText(text);
  };
  fromEnvironment(target.Key, "QORVAN_ENCRYPTION_PASSWORD");
  fromEnvironment(target.Password, "QORVAN_USER_PASSWORD");
  target.BuiltInKey = target.Key.IsEmpty();
}

TDataDirectory* OpenQsqlTarget(TDataEngine& engine, const TQsqlTarget& target, int& exitStatus) {
  TDataSession& session = engine.StartDataSession();
  exitStatus = kQsqlNotOpened;
  try {
    if (!target.Remote)
      return session.OpenDataDirectory("", Utf8ToCp1252(target.Folder));
    session.SetIsRemote(true);
    session.SetIsEncrypted(true);
    if (!target.BuiltInKey)
      session.SetEncryptPassword(target.Key.Reveal());
    session.Address = target.Host;
    session.Port = target.Port;
    session.TimeOut = kQsqlTimeOutSeconds;
    session.UserName = Utf8ToCp1252(target.User);
    session.Password = target.Password;
    if (!LogIn(session, target, exitStatus))
      return nullptr;
    return session.OpenDataDirectory(Utf8ToCp1252(target.Database), "");
  } catch (const EQORVANEngineError& error) {
    PrintRefusal(error);
  } catch (const std::exception& error) {
    std::cerr << "qsql: " << error.what() << "\n";
  }
  exitStatus = kQsqlNotOpened;
  return nullptr;
}

} // namespace qorvan
