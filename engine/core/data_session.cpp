#include "engine/core/data_session.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"

#include <algorithm>
#include <utility>

namespace qorvan {

TDataSession::TDataSession()
    : FPrivateDirectory(GetTempDirectoryStr()), FEncryptPassword(DataEngine().BuiltInPassword) {
}

TDataSession::~TDataSession() {
  try {
    ResetDataDirectories(false);
    ResetDataDirectories(true);
  } catch (...) {
  }
  FDataDirectories.FreeObjects();
  FCallbackSessionObject.reset();
  FPasswordList.clear();
  FPasswordStack.clear();
}

void TDataSession::RaiseNoRemote() const {
  TErrorContext context;
  context.RemoteName = Host.empty() ? Address : Host;
  RaiseError(QORVAN_REMOTECONNECT, context);
}

// ---- Settings ----

std::string TDataSession::PrivateDirectory() const {
  if (!FPrivateDirectory.empty())
    return FPrivateDirectory;
  return AddTrailingBackslash(GetCurrentDirectoryStr());
}

void TDataSession::SetPrivateDirectory(const std::string& value) {
  if (value.empty())
    FPrivateDirectory.clear();
  else
    FPrivateDirectory = AddTrailingBackslash(value);
}

// A remote session that is logged in sends its parameters at every change; the client end of the
// connection comes later, and until then no session can be logged in.
void TDataSession::SetProgress(uint16_t value) {
  FProgress = value;
}
void TDataSession::SetForceBufferFlush(bool value) {
  FForceBufferFlush = value;
}
void TDataSession::SetStrictChangeDetection(bool value) {
  FStrictChangeDetection = value;
}
void TDataSession::SetLockRetries(uint8_t value) {
  FLockRetries = value;
}
void TDataSession::SetLockWait(uint16_t value) {
  FLockWait = value;
}
void TDataSession::SetLockProtocol(uint8_t value) {
  FLockProtocol = value;
}

void TDataSession::SetIsRemote(bool value) {
  if (!FConnected)
    FIsRemote = value;
}
void TDataSession::SetIsEncrypted(bool value) {
  if (!FConnected)
    FIsEncrypted = value;
}
void TDataSession::SetEncryptPassword(const std::string& value) {
  if (!FConnected)
    FEncryptPassword = TSecretText(value);
}

bool TDataSession::IsServer() const {
  return DataEngine().IsServer && !FInsideEngine;
}

void TDataSession::SetInsideEngine(bool value) {
  if (value == FInsideEngine)
    return;
  FInsideEngine = value;
  if (value)
    SavePasswordCallbackData();
  else
    RestorePasswordCallbackData();
}

// ---- Passwords ----

void TDataSession::AddPassword(const std::string& value) {
  if (FIsRemote)
    RaiseNoRemote();
  if (value.empty() || CheckForPassword(value))
    return;
  auto stacked = std::find_if(FPasswordStack.begin(), FPasswordStack.end(),
                              [&](const auto& password) { return password->ComparePassword(value); });
  if (stacked != FPasswordStack.end()) {
    FPasswordList.push_back(std::move(*stacked));
    FPasswordStack.erase(stacked);
    return;
  }
  auto password = std::make_unique<TDataPassword>();
  password->Initialize(value);
  FPasswordList.push_back(std::move(password));
}

void TDataSession::DeletePassword(const std::string& value) {
  if (FIsRemote)
    RaiseNoRemote();
  auto held = std::find_if(FPasswordList.begin(), FPasswordList.end(),
                           [&](const auto& password) { return password->ComparePassword(value); });
  if (held == FPasswordList.end())
    return;
  FPasswordStack.push_back(std::move(*held));
  FPasswordList.erase(held);
}

void TDataSession::DeleteAllPasswords() {
  if (FIsRemote)
    RaiseNoRemote();
  while (!FPasswordList.empty()) {
    FPasswordStack.push_back(std::move(FPasswordList.back()));
    FPasswordList.pop_back();
  }
}

TDataPassword* TDataSession::GetDataPassword(const std::string& value) const {
  for (const auto& password : FPasswordList)
    if (password->ComparePassword(value))
      return password.get();
  return nullptr;
}

TDataPassword* TDataSession::FindPasswordByDigest(const TMD5Digest& encryptedDigest) const {
  for (const auto& password : FPasswordList)
    if (password->CompareDigest(encryptedDigest))
      return password.get();
  return nullptr;
}

} // namespace qorvan
