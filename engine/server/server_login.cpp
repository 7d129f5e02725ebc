// Connect, reconnect, login and logout: the exchanges both listeners share.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/secret_text.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qorvan {

namespace {

constexpr const char* kEdition = "QORVANVCLCSSRC";

// The main and the administration listener log the same steps in their own words.
struct TExchangeTexts {
  // Both tables below fill these fields by position, so a new field needs its text at the same
  // place in each of them.
  const char* VersionRejected;
  const char* EncryptionRejected;
  const char* AddressRejected;
  const char* Accepted;
  const char* ReEncryptionRejected;
  const char* ReMaxRejected;
  const char* ReAddressRejected;
  const char* ReNoSession;
  const char* ReAccepted;
  const char* ReUserMaxRejected;
  const char* InvalidLogin;
  const char* UserMaxRejected;
  const char* Login;
  const char* Busy;
  const char* DescriptorsRejected;
};

constexpr TExchangeTexts kMainTexts{"Connection rejected, incorrect client version",
                                    "Connection rejected, encrypted connection required",
                                    "Connection rejected, address is blocked",
                                    "Connection accepted",
                                    "Re-connection rejected, encrypted connection required",
                                    "Re-connection rejected, max connections reached",
                                    "Re-connection rejected, address is blocked",
                                    "Re-connection rejected, session not found",
                                    "Re-connection accepted",
                                    "Connection rejected, max user connections reached",
                                    "Invalid login",
                                    "Connection rejected, max user connections reached",
                                    "Login",
                                    "Login rejected, server busy",
                                    "Connection rejected, open file limit reached"};

// The text for a reconnect over the connection maximum is empty because HandleReconnect makes that
// check on the main listener only.
constexpr TExchangeTexts kAdminTexts{"Admin connection rejected, incorrect client version",
                                     "Admin connection rejected, encrypted connection required",
                                     "Admin connection rejected, address is blocked",
                                     "Admin connection accepted",
                                     "Admin re-connection rejected, encrypted connection required",
                                     "",
                                     "Admin re-connection rejected, address is blocked",
                                     "Admin re-connection rejected, session not found",
                                     "Admin re-connection accepted",
                                     "Admin re-connection rejected, max user connections reached",
                                     "Invalid admin login",
                                     "Admin connection rejected, max user connections reached",
                                     "Admin login",
                                     "Admin login rejected, server busy",
                                     ""};

// A login block holds two names of at most 255 bytes each, with their length bytes, rounded up to 8.
constexpr size_t kMaxLoginBlockSize = (2 + 255 + 255 + 7) / 8 * 8;

// The login block: length byte and user name, length byte and password, zero padding to the next
// multiple of 8, as a client builds it. False for any other shape (lengths that run past the block, a
// block longer than the two texts need, padding that is not zero, an empty user name): garbage and
// blocks enciphered with another key are refused before they cost a password check.
bool ParseLoginBlock(const std::vector<uint8_t>& block, std::string& user, TSecretText& password) {
  if (block.empty())
    return false;
  size_t userLength = block[0];
  // The second test makes sure that the password's length byte, which follows the name, lies
  // inside the block before it is read.
  if (userLength == 0 || 1 + userLength + 1 > block.size())
    return false;
  size_t passwordLength = block[1 + userLength];
  // A 5-byte name and a 6-byte password use 2 + 5 + 6 = 13 bytes, which round up to 16. A block of
  // 24 bytes with the same lengths is refused, and so is one of 8.
  size_t used = 2 + userLength + passwordLength;
  if (used > block.size() || (used + 7) / 8 * 8 != block.size())
    return false;
  for (size_t i = used; i < block.size(); ++i)
    if (block[i] != 0)
      return false;
  // The results are written only after every check has passed, so a refused block leaves the
  // caller's user name empty.
  user.assign(reinterpret_cast<const char*>(block.data() + 1), userLength);
  password =
      TSecretText(std::string(reinterpret_cast<const char*>(block.data() + 2 + userLength), passwordLength));
  return true;
}

// Guards the handler map, which connection threads read while handlers may still be registered or
// removed.
std::mutex gHandlersLock;
std::map<uint16_t, TMainRequestHandler>& Handlers() {
  // Built on first use, so a registration made during static initialization finds the map ready.
  static std::map<uint16_t, TMainRequestHandler> handlers;
  return handlers;
}

TMainRequestHandler FindMainRequestHandler(uint16_t code) {
  std::lock_guard guard(gHandlersLock);
  auto found = Handlers().find(code);
  // Returns a copy, so the lock is free again before the handler runs and a later removal does not
  // disturb a call in progress. An unknown code gives an empty function.
  return found == Handlers().end() ? TMainRequestHandler() : found->second;
}

} // namespace

void RegisterMainRequestHandler(uint16_t code, TMainRequestHandler handler) {
  // Refused with an exception before the map is touched. A handler for a code already in the map
  // replaces the earlier one.
  if (code == request::kConnect || code == request::kPing || code == request::kReconnect ||
      code == request::kLogin || code == request::kLogout || code == request::kSessionParams ||
      code == request::kCallbackResponse)
    throw std::invalid_argument("Request " + std::to_string(code) + " is served by the server itself");
  std::lock_guard guard(gHandlersLock);
  if (handler)
    Handlers()[code] = std::move(handler);
  else
    Handlers().erase(code);
}

// Reads the peer's identity, runs the checks and creates the session. False means that a refusal
// or error reply is packed, and DispatchCommon then closes the connection after sending it.
bool TBaseThread::HandleConnect() {
  const TExchangeTexts& texts = IsAdmin() ? kAdminTexts : kMainTexts;
  try {
    TFrameReader& request = Request();
    int64_t version = request.Int64();
    bool encrypted = request.Bool();
    std::string process = request.String();
    int32_t thread = request.Int32();
    // Stored before the checks so that the log line of a refusal already carries the client's
    // version and its enciphering flag.
    SetClientIdentity(version, encrypted, std::move(process), thread);
    SetClientUniqueID({});
    // Integer division accepts 40000 to 49999: 44000 / 10000 is 4, while 50000 gives 5 and is
    // refused.
    if (version / 10000 != 4) {
      Refuse(QORVAN_REMOTEVERSION, leVersionMismatch, texts.VersionRejected, {}, 0);
      return false;
    }
    // The administration listener insists on enciphering whatever the server's setting says.
    if (!encrypted && (IsAdmin() || Server().EncryptedOnly())) {
      Refuse(QORVAN_REMOTEENCRYPTREQ, leEncryptionMismatch, texts.EncryptionRejected, {}, 0);
      return false;
    }
    if (!IsAdmin() && !Server().CheckMaxConnections()) {
      Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect, "Connection rejected, max connections reached", {}, 0);
      return false;
    }
    if (!Server().Configuration().CheckIPAddress(ClientAddress())) {
      Refuse(QORVAN_REMOTEADDRESSBLOCK, leAddressBlock, texts.AddressRejected, {}, 0);
      return false;
    }
    TBaseSession* session =
        IsAdmin() ? static_cast<TBaseSession*>(&Server().ConnectAdminSession(shared_from_this()))
                  : &Server().ConnectServerSession(shared_from_this());
    SetClientUniqueID(session->UserUniqueID());
    BeginReply(0);
    TFrameBuilder& reply = Reply();
    reply.PackInt32(session->GetHandle());
    reply.PackInt64(kEngineVersion);
    // The client reads the reply by position, so the build number and, further down, the unique ID
    // are packed only for versions that expect them.
    if (version >= kVersionBuildNumber)
      reply.PackInt32(kEngineBuildNumber);
    reply.PackString(kEdition);
    if (version >= kVersionUniqueID)
      reply.PackString(session->UserUniqueID());
    // A flood of connections that never log in writes one line per burst of its address; a client
    // whose acceptance was not logged then has it logged with its login.
    FConnectLogged = Server().OpensConnectionBurst(ClientAddress());
    if (FConnectLogged)
      Log(lcInformation, leConnect, texts.Accepted, {}, session->GetHandle());
    // The session stays held until its reply is packed and its acceptance logged.
    Server().UnlockSession(*session);
    return true;
  } catch (const std::exception& error) {
    ReplyError(error, {});
    return false;
  }
}

// Attaches this connection to an existing session. As with HandleConnect, false makes
// DispatchCommon close the connection once the reply is sent.
bool TBaseThread::HandleReconnect() {
  const TExchangeTexts& texts = IsAdmin() ? kAdminTexts : kMainTexts;
  int32_t handle = 0;
  try {
    TFrameReader& request = Request();
    int64_t version = request.Int64();
    // Here the handle sits between the version and the enciphering flag, unlike in a connect
    // request, so the order of these reads matters.
    handle = request.Int32();
    bool encrypted = request.Bool();
    std::string process = request.String();
    int32_t thread = request.Int32();
    // Clients too old to send a unique ID are given an empty one instead of reading past their
    // values.
    std::string uniqueID = version >= kVersionUniqueID ? request.String() : std::string();
    SetClientIdentity(version, encrypted, std::move(process), thread);
    // Must be set before ReconnectSession, which is handed only this connection and the handle and
    // so has to take the peer's identity from the connection.
    SetClientUniqueID(std::move(uniqueID));
    if (!encrypted && (IsAdmin() || Server().EncryptedOnly())) {
      Refuse(QORVAN_REMOTEENCRYPTREQ, leEncryptionMismatch, texts.ReEncryptionRejected, {}, handle);
      return false;
    }
    if (!IsAdmin() && !Server().CheckMaxConnections()) {
      Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect, texts.ReMaxRejected, {}, handle);
      return false;
    }
    if (!Server().Configuration().CheckIPAddress(ClientAddress())) {
      Refuse(QORVAN_REMOTEADDRESSBLOCK, leAddressBlock, texts.ReAddressRejected, {}, handle);
      return false;
    }
    TBaseSession* session = nullptr;
    // Only Reattached goes on with a session; the other outcomes answer and return without
    // touching the pointer.
    switch (Server().ReconnectSession(shared_from_this(), handle, IsAdmin(), session)) {
    case TDataServer::TReconnectOutcome::Reattached:
      break;
    case TDataServer::TReconnectOutcome::CipherRequired:
      Refuse(QORVAN_REMOTEENCRYPTREQ, leEncryptionMismatch, texts.ReEncryptionRejected, {}, handle);
      return false;
    case TDataServer::TReconnectOutcome::NotFound:
      Refuse(QORVAN_REMOTECONNECT, leNoSession, texts.ReNoSession, {}, handle);
      return false;
    }
    std::string user = session->UserName;
    if (Server().Configuration().CheckUserMaxConnections(user)) {
      BeginReply(0);
      Log(lcInformation, leReconnect, texts.ReAccepted, user, handle);
      // A session that had not logged in yet leaves the connection pending, so the small frame
      // limit and the login deadline stay in force.
      if (session->LoggedIn())
        EndPendingLogin();
      Server().UnlockSession(*session);
      return true;
    }
    // Refused: the session leaves this connection again at once, holding no counted connection.
    session->Detach(false);
    // Given back before the refusal is packed, which needs only the handle.
    Server().UnlockSession(*session);
    Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect, texts.ReUserMaxRejected, {}, handle);
    return false;
  } catch (const std::exception& error) {
    ReplyError(error, {});
    return false;
  }
}

// Deciphers and parses the login block, checks the password, then the rights and the connection
// limits, and only then names the session. The order matters: a non-empty UserName is what
// DispatchCommon takes as logged in, so it is set after the last refusal.
void TBaseThread::HandleLogin(TBaseSession& session) {
  const TExchangeTexts& texts = IsAdmin() ? kAdminTexts : kMainTexts;
  std::string user;
  try {
    TFrameReader& request = Request();
    int32_t blockSize = request.Int32();
    std::string_view blockValue = request.Next();
    // Copied out of the request because the block is deciphered in place and then overwritten.
    std::vector<uint8_t> block(blockValue.begin(), blockValue.end());
    TSecretText password;
    // The stated size must match the bytes received. The largest block is 2 + 255 + 255 = 512
    // bytes, already a multiple of 8. An empty block passes here and is refused by
    // ParseLoginBlock.
    bool wellFormed = blockSize >= 0 && static_cast<size_t>(blockSize) == block.size() &&
                      block.size() % 8 == 0 && block.size() <= kMaxLoginBlockSize;
    if (wellFormed) {
      // The block gets a cipher of its own, so FCipher, which serves the connection's frames, is
      // left alone.
      auto cipher = Server().NewConnectionCipher();
      DataEngine().Hooks().Decrypt(*cipher, block.data(), block.size());
      wellFormed = ParseLoginBlock(block, user, password);
      std::fill(block.begin(), block.end(), uint8_t{0});
    }
    TConfiguration& configuration = Server().Configuration();
    // Tested after parsing so that the log can name the user, and before CheckPassword so that a
    // denied login does not wait for a check. Administrators can still log in.
    if (!IsAdmin() && configuration.GetServer().DenyLogins) {
      Refuse(QORVAN_REMOTENOLOGIN, leLoginDenied, "Login denied", user, session.GetHandle());
      return;
    }
    // Only a block of the right shape costs a password check, and checks wait their turn.
    bool valid = false, checked = true;
    // For a malformed block checked stays true and valid stays false, so it is refused below as an
    // invalid login and not as a busy server.
    if (wellFormed) {
      FCheckingPassword = true;
      // Clears the flag even when CheckPassword raises; a flag left set would keep this connection
      // from ever being closed to make room.
      struct TDone {
        std::atomic<bool>& Flag;
        ~TDone() { Flag = false; }
      } done{FCheckingPassword};
      // The wait for a turn is bounded by the login deadline and ends early when the connection is
      // terminated.
      checked = Server().CheckPassword(ClientAddress(), user, password, LoginDeadline(), &FTerminated, valid);
      if (!checked)
        valid = false;
    }
    // Dropped before the outcome is handled, because a refusal may pause for a while and the
    // password is no longer needed.
    password = TSecretText();
    if (!checked) {
      // The checks were too busy to reach this one in time: nothing says the password is wrong, so the
      // refusal counts against neither the address nor the user, and the client may simply try again.
      Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect, texts.Busy, user, session.GetHandle());
      return;
    }
    TLoginThrottle& throttle = Server().LoginThrottle();
    const TLoginThrottleLimits throttleLimits = Server().LoginThrottleLimits();
    if (!valid) {
      // Refusals are slow and few: each waits longer the more its address or user name was refused,
      // only the first of a burst is logged, and the last one allowed ends the connection.
      TLoginThrottle::TRefusal refusal = throttle.Refuse(ClientAddress(), user, throttleLimits);
      RefuseLogin(QORVAN_REMOTEINVLOGIN, texts.InvalidLogin, user, session, refusal.DelayMs, refusal.Log);
      return;
    }
    throttle.Succeed(ClientAddress(), user);
    // The password was right but the user is no administrator. The reply has its own code while
    // the log has the usual text. The delay is only read from the throttle, so no new refusal is
    // recorded there, though RefuseLogin counts one for the connection.
    if (IsAdmin() && !configuration.CheckForAdministrator(user)) {
      RefuseLogin(QORVAN_REMOTENOTADMIN, texts.InvalidLogin, user, session,
                  throttle.CurrentDelay(ClientAddress(), user, throttleLimits), true);
      return;
    }
    bool descriptorsShort = false;
    // Comes before the per-user check, so a refusal there has to take this admission back.
    if (!Server().AdmitLogin(session, &descriptorsShort)) {
      Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect,
             descriptorsShort ? texts.DescriptorsRejected : "Connection rejected, max connections reached",
             user, session.GetHandle());
      return;
    }
    if (!configuration.CheckUserMaxConnections(user)) {
      // Undoes the admission by AdmitLogin; without it the refused session would go on counting as
      // logged in.
      session.SetLoggedIn(false);
      Refuse(QORVAN_REMOTEMAXCONNECT, leMaxConnect, texts.UserMaxRejected, user, session.GetHandle());
      return;
    }
    session.UserName = user;
    session.LoginEnciphered = ClientEncrypted();
    if (!IsAdmin()) {
      // Only a main-listener session has an engine session to name. User "clerk" on handle 17
      // gives the name "clerk_17".
      TDataSession& dataSession = static_cast<TServerSession&>(session).DataSession();
      dataSession.Name = user + "_" + std::to_string(session.GetHandle());
      dataSession.UserName = user;
    }
    try {
      session.DisplayLogin();
    } catch (...) {
      // Undoes the steps above, the user's counted connection included, and raises the error again
      // for the outer handler to answer. With UserName empty once more, the client may try another
      // login on this connection.
      configuration.DisconnectUser(user);
      session.UserName.clear();
      session.SetLoggedIn(false);
      throw;
    }
    BeginReply(0);
    // From the next frame on the full frame size applies and the login deadline no longer does.
    EndPendingLogin();
    if (!FConnectLogged) {
      Log(lcInformation, leConnect, texts.Accepted, {}, session.GetHandle());
      FConnectLogged = true;
    }
    Log(lcInformation, leLogin, texts.Login, user, session.GetHandle());
  } catch (const std::exception& error) {
    ReplyError(error, session.UserName);
  }
}

void TBaseThread::RefuseLogin(uint16_t code, const char* text, const std::string& user, TBaseSession& session,
                              int32_t delayMs, bool log) {
  // The result is not needed: when the pause is cut short the refusal is still packed and logged.
  PauseUnlessClosing(delayMs);
  Refuse(code, leInvalidLogin, text, user, session.GetHandle(), log);
  // Counts the refusals made here on this connection, so the busy, denied and limit answers are
  // left out. With a maximum of 3, the third refusal is still sent and then closes the connection.
  if (++FLoginRefusals >= Server().Limits().MaxLoginRefusals)
    SetCloseAfterSend();
}

// Packs nothing, as ProcessReceive sends no reply to a logout.
void TBaseThread::HandleLogout() {
  Server().RemoveSession(SessionHandle(), IsAdmin());
}

// Callback is true for a request served while another request of this connection waits for the
// client's answer. That outer request already holds the session, so in this case the session is
// neither locked nor unlocked here.
TBaseSession* TBaseThread::DispatchCommon(uint16_t requestCode, bool callback) {
  bool exchange = requestCode == request::kConnect || requestCode == request::kReconnect ||
                  requestCode == request::kLogin || requestCode == request::kLogout;
  // These requests would create, replace or remove the session that the waiting outer request is
  // still using.
  if (exchange && callback) {
    ReplyInvalidRequest();
    return nullptr;
  }
  switch (requestCode) {
  case request::kConnect:
  case request::kReconnect:
    // A connection carries one session: a second connect or reconnect ends it.
    if (SessionHandle() != 0) {
      ReplyInvalidRequest();
      SetCloseAfterSend();
    } else if (!(requestCode == request::kConnect ? HandleConnect() : HandleReconnect())) {
      // A failed connect or reconnect leaves nothing to serve, so the connection ends after its
      // reply.
      SetCloseAfterSend();
    }
    return nullptr;
  // Answered before the session look-up, so a ping works without a session and does not wait for
  // one.
  case request::kPing:
    return nullptr;
  case request::kLogout:
    HandleLogout();
    return nullptr;
  default:
    break;
  }
  TBaseSession* session = Server().AcquireSession(SessionHandle(), IsAdmin(), !callback);
  if (!session) {
    ReplyInvalidRequest();
    return nullptr;
  }
  if (requestCode == request::kLogin) {
    // A session takes one successful login; another attempt is answered as invalid and ends the
    // connection.
    if (!session->UserName.empty()) {
      ReplyInvalidRequest();
      SetCloseAfterSend();
    } else {
      HandleLogin(*session);
    }
    if (!callback)
      Server().UnlockSession(*session);
    return nullptr;
  }
  // Anything but a login needs a logged-in user. The session is given back here, because the null
  // result tells the caller that there is nothing to unlock.
  if (session->UserName.empty()) {
    ReplyInvalidRequest();
    if (!callback)
      Server().UnlockSession(*session);
    return nullptr;
  }
  // The caller now has to unlock the session, unless it is serving a callback.
  return session;
}

// ---- Dispatchers ----

void TServerThread::HandleReceive(uint16_t requestCode, bool callback) {
  TBaseSession* session = DispatchCommon(requestCode, callback);
  if (!session)
    return;
  // Gives the session back on every way out of the function, early returns and exceptions
  // included. In a callback it does nothing, as the outer request still needs the lock.
  struct TUnlock {
    TDataServer& Server;
    TBaseSession& Session;
    bool Release;
    ~TUnlock() {
      if (Release)
        Server.UnlockSession(Session);
    }
  } unlock{Server(), *session, !callback};
  auto& serverSession = static_cast<TServerSession&>(*session);
  // Comes before the look-up, since RegisterMainRequestHandler accepts no handler for this code.
  if (requestCode == request::kSessionParams) {
    HandleSessionParams(serverSession);
    return;
  }
  TMainRequestHandler handler = FindMainRequestHandler(requestCode);
  if (!handler) {
    ReplyInvalidRequest();
    return;
  }
  // Counts only requests that have a handler; session parameters and unknown codes have returned
  // by now.
  Server().CountMainRequest();
  try {
    handler(*this, serverSession);
  } catch (const std::exception& error) {
    // Begins the reply anew with the error's code, and the connection stays open for further
    // requests.
    ReplyError(error, serverSession.UserName);
  }
}

TDataDirectory& TServerThread::GetDataDirectory(TServerSession& session, int32_t handle) {
  // A handle the session does not know raises an error, so handlers can use the result without a
  // test; HandleReceive turns the error into the reply.
  TDataDirectory* directory = session.FindDataDirectory(handle);
  if (!directory)
    RaiseError(QORVAN_REMOTEINVREQUEST);
  return *directory;
}

void TServerThread::HandleSessionParams(TServerSession& session) {
  try {
    TFrameReader& request = Request();
    // All values are read before the first one is applied, so a request that fails while being
    // read leaves the session's settings as they were. The reads follow the order in which the
    // client packs them.
    bool forceBufferFlush = request.Bool();
    bool strictChangeDetection = request.Bool();
    uint8_t lockRetries = request.Byte();
    uint16_t lockWait = request.Word();
    uint8_t lockProtocol = request.Byte();
    uint16_t progress = request.Word();
    TDataSession& dataSession = session.DataSession();
    dataSession.SetForceBufferFlush(forceBufferFlush);
    dataSession.SetStrictChangeDetection(strictChangeDetection);
    dataSession.SetLockRetries(lockRetries);
    dataSession.SetLockWait(lockWait);
    dataSession.SetLockProtocol(lockProtocol);
    dataSession.SetProgress(progress);
    BeginReply(0);
  } catch (const std::exception& error) {
    ReplyError(error, session.UserName);
  }
}

void TServerThread::ReleaseSession() {
  // The connection passes itself along so that a session which has since moved to another
  // connection is not removed.
  Server().ReleaseConnection(SessionHandle(), false, this);
}

// Follows the main listener's path, but without a guard object: each branch must run on to the
// unlock at the end, and an early return after the look-up would leave the session locked.
void TAdminThread::HandleReceive(uint16_t requestCode, bool callback) {
  TBaseSession* session = DispatchCommon(requestCode, callback);
  if (!session)
    return;
  // An administration session has no engine session to adjust: request 40 only succeeds.
  if (requestCode == request::kSessionParams) {
    BeginReply(0);
  } else if (TAdminRequestHandler handler = FindAdminRequestHandler(requestCode)) {
    try {
      handler(*this, static_cast<TAdminSession&>(*session));
    } catch (const std::exception& error) {
      ReplyError(error, session->UserName);
    }
  } else {
    ReplyInvalidRequest();
  }
  if (!callback)
    Server().UnlockSession(*session);
}

void TAdminThread::ReleaseSession() {
  Server().ReleaseConnection(SessionHandle(), true, this);
}

} // namespace qorvan
