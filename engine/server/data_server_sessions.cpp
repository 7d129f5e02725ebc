#include "engine/server/data_server.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_descriptors.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace qorvan {

namespace {

constexpr uint32_t kReadWait = 1, kWriteWait = 2, kLockRetryMs = 10;

// Compares two unique IDs without regard to case and in time that does not depend on where they differ.
bool SameUniqueID(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  unsigned difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned>(std::tolower(static_cast<unsigned char>(a[i])) ^
                                        std::tolower(static_cast<unsigned char>(b[i])));
  return difference == 0;
}

[[noreturn]] void RaiseSessionLockError(int32_t handle) {
  TErrorContext context;
  context.SessionID = handle;
  RaiseError(QORVAN_SESSIONLOCKED, context);
}

} // namespace

bool TDataServer::FindSession(int32_t handle, TBaseSession*& session, const std::string* uniqueID,
                              bool cancelBusy, bool acquireLock, bool* isAdmin) {
  session = nullptr;
  for (uint32_t tries = 0;;) {
    FSessionsSection.BeginRead(kReadWait);
    auto* found = static_cast<TBaseSession*>(FSessions.FindObject(handle));
    if (!found) {
      FSessionsSection.EndRead();
      return false;
    }
    if (isAdmin)
      *isAdmin = found->IsAdmin(); // read while the table still holds the session
    if (!acquireLock) {
      session = found;
      FSessionsSection.EndRead();
      return true;
    }
    bool identityMatches = !uniqueID || SameUniqueID(*uniqueID, found->UserUniqueID());
    if (FSessions.LockObject(found, 1, 0)) {
      if (!identityMatches) {
        FSessions.UnlockObject(found);
        FSessionsSection.EndRead();
        return false;
      }
      session = found;
      FSessionsSection.EndRead();
      return true;
    }
    if (cancelBusy && identityMatches)
      found->CancelProgress();
    FSessionsSection.EndRead();
    if (!identityMatches)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
    if (++tries >= FLimits.SessionLockTries)
      RaiseSessionLockError(handle);
  }
}

// Finding a busy session cancels its request: only a session of the kind asked for may be cancelled,
// so an administrator naming an administration session (its own one included) cuts no connection.
bool TDataServer::IsSessionOfKind(int32_t handle, bool admin) {
  TBaseSession* session = nullptr;
  bool isAdmin = false;
  return handle != 0 && FindSession(handle, session, nullptr, false, false, &isAdmin) && isAdmin == admin;
}

TBaseSession* TDataServer::AcquireSession(int32_t handle, bool admin, bool lock) {
  TBaseSession* session = nullptr;
  bool isAdmin = false;
  if (handle == 0 || !FindSession(handle, session, nullptr, false, lock, &isAdmin))
    return nullptr;
  if (isAdmin != admin) {
    if (lock)
      UnlockSession(*session);
    return nullptr;
  }
  return session;
}

void TDataServer::UnlockSession(TBaseSession& session) {
  FSessionsSection.BeginRead(kReadWait);
  FSessions.UnlockObject(&session);
  FSessionsSection.EndRead();
}

bool TDataServer::TryLockSession(TBaseSession& session) {
  return FSessions.LockObject(&session, 1, 0);
}

std::unique_ptr<THandleObject> TDataServer::Unregister(TBaseSession& session, bool releaseLock) {
  FSessionsSection.BeginWrite(kWriteWait);
  auto owned = FSessions.RemoveObject(&session, releaseLock);
  FSessionsSection.EndWrite();
  return owned;
}

void TDataServer::FreeSession(TBaseSession& session, uint8_t failureEvent, const std::string& failureText) {
  std::string user = session.UserName, address = session.LastAddress;
  int32_t handle = session.GetHandle();
  try {
    session.ReleaseLockOnFree = true;
    auto owned = Unregister(session, true);
    owned.reset();
  } catch (const std::exception& error) {
    LogEvent(lcError, failureEvent, failureText + " [" + error.what() + "]", 0, address, false, user, 0, 0,
             handle);
  }
}

void TDataServer::LogSession(uint8_t category, uint8_t eventType, const std::string& text,
                             const TBaseSession& session, bool withConnection) {
  auto connection = withConnection ? session.Connection() : nullptr;
  if (connection)
    LogEvent(category, eventType, text, connection->ClientVersion(), session.UserAddress, session.IsEncrypted,
             session.UserName, 0, connection->ThreadID(), session.GetHandle());
  else
    LogEvent(category, eventType, text, 0, session.LastAddress, false, session.UserName, 0, 0,
             session.GetHandle());
}

template <typename TSession>
static TSession& Register(THandleObjects& table, TReadWriteSection& section,
                          std::unique_ptr<TSession> created) {
  TSession* session = created.get();
  section.BeginWrite(kWriteWait);
  try {
    table.AddObject(std::move(created), true);
  } catch (...) {
    section.EndWrite();
    throw;
  }
  section.EndWrite();
  return *session;
}

TServerSession& TDataServer::ConnectServerSession(const std::shared_ptr<TBaseThread>& connection) {
  TServerSession& session = Register(FSessions, FSessionsSection, std::make_unique<TServerSession>(*this));
  try {
    session.UserName.clear();
    session.InstallCallbacks(connection.get());
    session.Connect(connection);
    session.DisplayConnect();
  } catch (...) {
    session.Detach();
    FreeSession(session, leDisconnect, "Internal error removing session");
    throw;
  }
  return session;
}

TAdminSession& TDataServer::ConnectAdminSession(const std::shared_ptr<TBaseThread>& connection) {
  TAdminSession& session = Register(FSessions, FSessionsSection, std::make_unique<TAdminSession>(*this));
  try {
    session.Connect(connection);
  } catch (...) {
    session.Detach();
    FreeSession(session, leDisconnect, "Internal error removing session");
    throw;
  }
  return session;
}

TDataServer::TReconnectOutcome TDataServer::ReconnectSession(const std::shared_ptr<TBaseThread>& connection,
                                                             int32_t handle, bool admin,
                                                             TBaseSession*& session) {
  session = nullptr;
  // Only the session's own unique ID may take it over; a handle, process text or thread value is guessable.
  if (handle == 0 || connection->ClientUniqueID().empty())
    return TReconnectOutcome::NotFound;
  TBaseSession* found = nullptr;
  if (!FindSession(handle, found, &connection->ClientUniqueID(), true, true))
    return TReconnectOutcome::NotFound;
  if (found->IsAdmin() != admin) {
    UnlockSession(*found);
    return TReconnectOutcome::NotFound;
  }
  // The unique ID travels in clear in the connect reply: on its own it must not open to a peer without
  // the key a session that its user opened enciphered.
  if (found->LoginEnciphered && !connection->ClientEncrypted()) {
    UnlockSession(*found);
    return TReconnectOutcome::CipherRequired;
  }
  try {
    // The old connection goes first, with the user connection it held.
    if (found->Connected()) {
      if (!found->UserName.empty())
        FConfiguration.DisconnectUser(found->UserName);
      found->Detach();
    }
    // The engine session's callbacks ask the client through the new connection from now on.
    if (!admin)
      static_cast<TServerSession*>(found)->DataSession().CheckCallbacks(connection.get());
    found->Connect(connection);
    found->DisplayReconnect();
  } catch (...) {
    UnlockSession(*found);
    throw;
  }
  session = found;
  return TReconnectOutcome::Reattached;
}

bool TDataServer::DisconnectSession(int32_t handle, bool admin) {
  TBaseSession* session = nullptr;
  if (!IsSessionOfKind(handle, admin) || !FindSession(handle, session, nullptr, true, true))
    return false;
  if (session->IsAdmin() != admin) {
    UnlockSession(*session);
    return false;
  }
  if (session->Connected()) {
    LogSession(lcInformation, leDisconnect, admin ? "Admin connection closed" : "Connection closed", *session,
               true);
    if (!session->UserName.empty())
      FConfiguration.DisconnectUser(session->UserName);
  }
  // A failing host hook leaves the session as the steps before it left it.
  BestEffortCleanup([&] { session->Disconnect(); });
  if (session->UserName.empty())
    FreeSession(*session, leDisconnect, "Internal error removing session");
  else
    UnlockSession(*session);
  return true;
}

void TDataServer::ReleaseConnection(int32_t handle, bool admin, const TBaseThread* connection) {
  if (handle == 0)
    return;
  TBaseSession* session = nullptr;
  if (!FindSession(handle, session, nullptr, false, true))
    return;
  // A reconnect may have moved the session to another connection: that one keeps it.
  if (session->IsAdmin() != admin || session->Connection().get() != connection) {
    UnlockSession(*session);
    return;
  }
  // A connection that never logged in was logged when its address's burst began, if at all.
  if (!session->UserName.empty()) {
    LogSession(lcInformation, leDisconnect, admin ? "Admin connection closed" : "Connection closed", *session,
               true);
    FConfiguration.DisconnectUser(session->UserName);
  }
  BestEffortCleanup([&] { session->Disconnect(); });
  if (session->UserName.empty())
    FreeSession(*session, leDisconnect, "Internal error removing session");
  else
    UnlockSession(*session);
}

bool TDataServer::RemoveSession(int32_t handle, bool admin) {
  TBaseSession* session = nullptr;
  if (!IsSessionOfKind(handle, admin) || !FindSession(handle, session, nullptr, true, true))
    return false;
  if (session->IsAdmin() != admin) {
    UnlockSession(*session);
    return false;
  }
  const char* logout = admin ? "Admin logout" : "Logout";
  if (session->Connected()) {
    LogSession(lcInformation, leDisconnect, admin ? "Admin connection closed" : "Connection closed", *session,
               true);
    if (!session->UserName.empty()) {
      FConfiguration.DisconnectUser(session->UserName);
      LogSession(lcInformation, leLogout, logout, *session, true);
    }
  } else if (!session->UserName.empty()) {
    LogSession(lcInformation, leLogout, logout, *session, false);
  }
  session->UserName.clear();
  session->SetLoggedIn(false);
  BestEffortCleanup([&] { session->Disconnect(); });
  FreeSession(*session, leDisconnect, "Internal error removing session");
  return true;
}

void TDataServer::DeleteMemoryFiles(const std::string& mask, std::vector<std::string>& deleted) {
  TSharedFileLists& files = DataEngine().FileLists();
  std::vector<std::string> names;
  files.GetFileNames(mask, names, {.InMemory = true, .IncludePath = true, .IncludeExtensions = true});
  for (const std::string& name : names)
    if (files.DeleteFile(name, true) == 0)
      deleted.push_back(name);
}

void TDataServer::RemoveDeadSessions() {
  for (bool restart = true; restart;) {
    restart = false;
    if (GetServerSessionCount() == 0) {
      // No client is left to own an in-memory table; no session can register while they go.
      std::vector<std::string> deleted;
      FSessionsSection.BeginWrite(kWriteWait);
      BestEffortCleanup([&] { DeleteMemoryFiles("*", deleted); });
      FSessionsSection.EndWrite();
      return;
    }
    TServerConfigValues settings = FConfiguration.GetServer();
    int32_t dead = 0;
    int32_t position = 0;
    for (;;) {
      FSessionsSection.BeginRead(kReadWait);
      THandleObject* object = nullptr;
      bool more = FSessions.NextObject(position, object);
      auto* session = static_cast<TBaseSession*>(object);
      // Busy sessions are skipped: a session someone works on is not dead, and waiting here would let one
      // slow request hold up the whole sweep.
      bool locked = more && !session->IsAdmin() && FSessions.LockObject(session, 1, 0);
      FSessionsSection.EndRead();
      if (!more)
        break;
      if (!locked)
        continue;
      if (session->Connected()) {
        UnlockSession(*session);
        continue;
      }
      ++dead;
      double age = std::floor((Now() - session->LastConnected()) * 86400.0 + 1e-6);
      bool expired = settings.DeadSessionExpires != 0 && age > settings.DeadSessionExpires;
      if (dead <= settings.MaxDeadSessions && !expired) {
        UnlockSession(*session);
        continue;
      }
      BestEffortCleanup([&] { session->DisplayLogout(); });
      LogSession(lcWarning, leDeadSession, "Dead session removed", *session, false);
      FreeSession(*session, leDeadSession, "Internal error removing dead session");
      restart = true;
      break;
    }
  }
}

int32_t TDataServer::GetServerSessionCount() {
  int32_t count = 0, position = 0;
  THandleObject* object = nullptr;
  FSessionsSection.BeginRead(kReadWait);
  while (FSessions.NextObject(position, object))
    if (!static_cast<TBaseSession*>(object)->IsAdmin())
      ++count;
  FSessionsSection.EndRead();
  return count;
}

int32_t TDataServer::CountConnectedServerSessions(bool loggedInOnly) {
  int32_t count = 0, position = 0;
  THandleObject* object = nullptr;
  FSessionsSection.BeginRead(kReadWait);
  while (FSessions.NextObject(position, object)) {
    auto* session = static_cast<TBaseSession*>(object);
    if (!session->IsAdmin() && session->Connected() && (!loggedInOnly || session->LoggedIn()))
      ++count;
  }
  FSessionsSection.EndRead();
  return count;
}

int32_t TDataServer::GetConnectedServerSessionCount() {
  return CountConnectedServerSessions(false);
}

bool TDataServer::GetServerSessionInfo(int32_t sessionNum, TServerSessionInfo& info) {
  int32_t count = 0, position = 0, handle = 0;
  THandleObject* object = nullptr;
  FSessionsSection.BeginRead(kReadWait);
  while (sessionNum > 0 && FSessions.NextObject(position, object))
    if (!static_cast<TBaseSession*>(object)->IsAdmin() && ++count == sessionNum) {
      handle = object->GetHandle();
      break;
    }
  FSessionsSection.EndRead();
  // The details are read under the session's own lock: the thread that serves it writes them.
  TBaseSession* session = handle ? AcquireSession(handle, false, true) : nullptr;
  if (!session)
    return false;
  info.SessionID = handle;
  info.CreatedOn = session->Created();
  info.LastConnectedOn = session->LastConnected();
  info.UserName = session->UserName;
  info.UserAddress = session->UserAddress;
  info.IsEncryptedSession = session->IsEncrypted;
  info.LastUserAddress = session->LastAddress;
  UnlockSession(*session);
  return true;
}

bool TDataServer::CheckMaxConnections() {
  return CountConnectedServerSessions(true) < FConfiguration.GetServer().MaxConnections;
}

bool TDataServer::AdmitLogin(TBaseSession& session, bool* descriptorsShort) {
  std::lock_guard guard(FAdmissionLock);
  if (!session.IsAdmin() && !CheckMaxConnections())
    return false;
  // The administrator, who may have to end sessions to make room, needs few and is always let in.
  if (!session.IsAdmin() && !DescriptorsLeftForLogin()) {
    if (descriptorsShort != nullptr)
      *descriptorsShort = true;
    return false;
  }
  session.SetLoggedIn(true);
  return true;
}

bool TDataServer::DescriptorsLeftForLogin() {
  const int64_t limit = OpenDescriptorLimit();
  if (limit == std::numeric_limits<int64_t>::max())
    return true;
  const int32_t open = OpenDescriptorCount();
  if (open < 0)
    return false; // not even the count could be taken: none are left
  // What each session holds on average (its socket, its folders' journals, the handles its commits keep
  // to flush the files they wrote; table files are shared by the sessions), but at least what one that
  // has just logged in will soon hold. Every session is counted at that, the one logging in too: those
  // that logged in a moment ago hold only their socket yet.
  constexpr int64_t kLeastPerSession = 8;
  int64_t sessions = 0;
  int32_t position = 0;
  THandleObject* object = nullptr;
  FSessionsSection.BeginRead(kReadWait);
  while (FSessions.NextObject(position, object))
    ++sessions;
  FSessionsSection.EndRead();
  const int64_t baseline = FDescriptorBaseline.load();
  const int64_t held = std::max<int64_t>(0, open - baseline);
  const int64_t perSession = std::max(kLeastPerSession, sessions > 0 ? (held + sessions - 1) / sessions : 0);
  const int64_t needed = std::max<int64_t>(open, baseline + std::max<int64_t>(sessions, 1) * perSession);
  const int64_t reserve = std::max<int64_t>(FLimits.DescriptorReserve, limit / 8);
  return needed + reserve <= limit;
}

void TDataServer::FreeSessions() {
  FSessionsSection.BeginWrite(kWriteWait);
  auto sessions = FSessions.ClearObjects();
  FSessionsSection.EndWrite();
  sessions.clear();
}

} // namespace qorvan
