#pragma once

// What the engine object needs of the database server. The server itself lives above the core; it
// registers a factory here, and the engine object creates the one server through it when it is
// initialised in server mode and frees it on Reset.

#include "engine/runtime/secret_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qorvan {

// The arguments the engine object hands to the server it creates. The two passwords are secrets.
struct TServerSettings {
  std::string Name;
  std::string Description;
  std::string MainAddress;
  int32_t MainPort = 0;
  int32_t MainThreadCacheSize = 0;
  std::string AdminAddress;
  int32_t AdminPort = 0;
  int32_t AdminThreadCacheSize = 0;
  bool EncryptedOnly = false;
  TSecretText EncryptionPassword;
  // The configuration file (empty: none, the configuration stays in memory) and its password (empty:
  // the engine's built-in one).
  std::string ConfigFileName;
  TSecretText ConfigPassword;
  // The administrator a new configuration gets; without a password it gets none.
  std::string AdminUser = "Admin";
  TSecretText AdminPassword;
};

// The server object as the engine object drives it. Owned by the engine object in server mode.
class TDataServerBase {
public:
  virtual ~TDataServerBase() = default;
  // The server's name; the remote name of administration errors.
  virtual const std::string& Name() const = 0;
  virtual void StartAdminServer() = 0;
  virtual void StopAdminServer() = 0;
  virtual void StartMainServer() = 0;
  virtual void StopMainServer() = 0;
};

using TDataServerFactory = std::function<std::unique_ptr<TDataServerBase>(const TServerSettings&)>;

// Installs the factory that creates the database server (an empty one removes it). Called by the server
// subsystem before the engine is initialised in server mode.
void RegisterDataServerFactory(TDataServerFactory factory);
// The installed factory, empty when no server subsystem has registered one.
TDataServerFactory DataServerFactory();

} // namespace qorvan
