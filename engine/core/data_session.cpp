/*
 * Runs a session's lifetime, settings, server link and table passwords. The lock, flush and
 * progress setters store a value and, while logged in, have the remote client send the parameters.
 * Connection settings are fixed as long as the client is connected. On a remote session, changes
 * to the passwords become requests; on a local one, TDataPassword objects move between
 * FPasswordList, which the lookups search, and FPasswordStack, which keeps deleted ones for reuse.
 */
#include "engine/core/data_session.h"

#include "engine/core/data_engine.h"
#include "engine/core/remote_client.h"
#include "engine/core/remote_requests.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"

#include <algorithm>
#include <utility>

namespace qorvan {

TDataSession::TDataSession()
    : FPrivateDirectory(GetTempDirectoryStr()), FEncryptPassword(DataEngine().BuiltInPassword) {
}

TDataSession::~TDataSession() {
  if (FRemote) {
    FRemote->Logout();
    FRemote.reset();
  }
  BestEffortCleanup([&] {
    ResetDataDirectories(false);
    ResetDataDirectories(true);
  });
  // The directories were built with a reference to this session, so they are freed here, while its
  // members still exist.
  FDataDirectories.FreeObjects();
  FCallbackSessionObject.reset();
  FPasswordList.clear();
  FPasswordStack.clear();
}

namespace {
// The table password requests of a remote session: the password is the body, nothing comes back.
void SendPasswordRequest(TRemoteClient& client, uint16_t code, const std::string* password) {
  TRemoteRequest request(client, code);
  // A null password leaves the body empty, which is how DeleteAllPasswords sends its request.
  if (password)
    request.Body().PackString(*password);
  request.Run(false);
}
} // namespace

void TDataSession::RemoveAllRemoteMemoryTables() {
  // FIsRemote is tested first because Remote() would create a client, which a local session has no
  // use for.
  if (!FIsRemote || Remote().RemoteEngineVersion < kVersionRemoveMemoryTables)
    return;
  TRemoteRequest request(Remote(), data_request::kRemoveMemoryTables);
  request.Body().PackString(GetComputerNameStr());
  request.Run(false);
}

// ---- Settings ----

std::string TDataSession::PrivateDirectory() const {
  if (!FPrivateDirectory.empty())
    return FPrivateDirectory;
  // Worked out at each call, so a cleared setting follows later changes of the process's current
  // directory.
  return AddTrailingBackslash(GetCurrentDirectoryStr());
}

void TDataSession::SetPrivateDirectory(const std::string& value) {
  if (value.empty())
    FPrivateDirectory.clear();
  else
    FPrivateDirectory = AddTrailingBackslash(value);
}

// A remote session that is logged in sends its parameters at every change.
namespace {
// Returns true only when the value changed. Setting LockRetries to 15 while it is already 15 gives
// false, so the setters send nothing.
template <typename T> bool Store(T& field, T value) {
  if (field == value)
    return false;
  field = value;
  return true;
}
} // namespace

void TDataSession::SetProgress(uint16_t value) {
  // Store has to be the left operand: with the two swapped, a session that is not logged in would
  // lose the new value.
  if (Store(FProgress, value) && LoggedIn())
    FRemote->SetSessionParams();
}
void TDataSession::SetForceBufferFlush(bool value) {
  if (Store(FForceBufferFlush, value) && LoggedIn())
    FRemote->SetSessionParams();
}
void TDataSession::SetStrictChangeDetection(bool value) {
  if (Store(FStrictChangeDetection, value) && LoggedIn())
    FRemote->SetSessionParams();
}
void TDataSession::SetLockRetries(uint8_t value) {
  if (Store(FLockRetries, value) && LoggedIn())
    FRemote->SetSessionParams();
}
void TDataSession::SetLockWait(uint16_t value) {
  if (Store(FLockWait, value) && LoggedIn())
    FRemote->SetSessionParams();
}
void TDataSession::SetLockProtocol(uint8_t value) {
  if (Store(FLockProtocol, value) && LoggedIn())
    FRemote->SetSessionParams();
}

bool TDataSession::Connected() const {
  return FRemote && FRemote->Connected();
}
bool TDataSession::LoggedIn() const {
  return FIsRemote && FRemote && FRemote->LoggedIn();
}
// Creates the client on demand. To ask about the state without creating one, use Connected or
// LoggedIn.
TRemoteClient& TDataSession::Remote() {
  if (!FRemote)
    FRemote = std::make_unique<TRemoteClient>(*this);
  return *FRemote;
}

void TDataSession::SetIsRemote(bool value) {
  if (!Connected())
    FIsRemote = value;
}
void TDataSession::SetIsEncrypted(bool value) {
  if (!Connected())
    FIsEncrypted = value;
}
void TDataSession::SetEncryptPassword(const std::string& value) {
  if (!Connected())
    FEncryptPassword = TSecretText(value);
}

bool TDataSession::IsServer() const {
  return DataEngine().IsServer && !FInsideEngine;
}

void TDataSession::SetInsideEngine(bool value) {
  // A repeated value must stop here. A second True would overwrite the kept callback with the one
  // now in force, and a second False would replace the current callback with the emptied copy.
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
    return SendPasswordRequest(Remote(), data_request::kAddPassword, &value);
  if (value.empty() || CheckForPassword(value))
    return;
  auto stacked = std::find_if(FPasswordStack.begin(), FPasswordStack.end(),
                              [&](const auto& password) { return password->ComparePassword(value); });
  if (stacked != FPasswordStack.end()) {
    // The move leaves a null pointer in the stack. It is erased at once, because the next search
    // calls ComparePassword through each entry it visits.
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
    return SendPasswordRequest(Remote(), data_request::kDeletePassword, &value);
  auto held = std::find_if(FPasswordList.begin(), FPasswordList.end(),
                           [&](const auto& password) { return password->ComparePassword(value); });
  if (held == FPasswordList.end())
    return;
  // The object itself stays alive and at the same address, so pointers from GetDataPassword and
  // key data shared through TDataPassword::Copy remain valid after the deletion.
  FPasswordStack.push_back(std::move(*held));
  FPasswordList.erase(held);
}

void TDataSession::DeleteAllPasswords() {
  if (FIsRemote)
    return SendPasswordRequest(Remote(), data_request::kDeleteAllPasswords, nullptr);
  // Taking from the back reverses the order: a list of A, B, C is added to the stack as C, B, A.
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

// Tries the passwords in list order with one decryption for each, until one matches. The result
// still belongs to the session.
TDataPassword* TDataSession::FindPasswordByDigest(const TMD5Digest& encryptedDigest) const {
  for (const auto& password : FPasswordList)
    if (password->CompareDigest(encryptedDigest))
      return password.get();
  return nullptr;
}

} // namespace qorvan
