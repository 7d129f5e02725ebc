/*
 * Carries a session's requests to the server over one socket and brings the replies back. Connect
 * opens the socket and exchanges versions, Login sends the credentials and starts the ping thread,
 * and later requests are packed between BeginPack and EndPack and exchanged by SendReceive.
 * Requests and pings share the socket, FRequest and FReply, so each exchange must run under
 * FSessionLock. A lost connection is reopened by Reconnect, which names the old session by
 * RemoteID and puts the interrupted request back, so that the same bytes can be sent again.
 */
#include "engine/core/remote_client.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/request_names.h"
#include "engine/runtime/silent_abort.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// Receive returns this for an ordinary reply. It lies in the same range as the callback types, so
// no type may use this value.
constexpr uint16_t kNoCallback = 0xFFFF;
constexpr int kLoginTries = 3;

// Sets a flag for the length of a scope, also when it is left by an exception.
struct TFlagScope {
  // The flag ends as false, not as its earlier value, so two nested scopes on one flag would end
  // it too early.
  bool& Flag;
  explicit TFlagScope(bool& flag) : Flag(flag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
};

// Reports the progress of one frame to a host callback: (0, 0) first, then each time the percent has
// moved on by at least `step` since the last report, and (total, 100) once the frame is whole.
class TProgressSteps {
public:
  // Keeps a reference to the callback, which must outlive this object. An empty callback turns
  // reporting off.
  TProgressSteps(const pRemoteProgressCallback& callback, bool enabled, uint16_t step)
      : FCallback(callback), FEnabled(enabled && callback), FStep(step) {}
  void Start() {
    if (FEnabled)
      FCallback(0, 0);
    FLast = 0;
  }
  void Piece(size_t done, size_t total) {
    // With a step of 10 and a total of 2000 bytes, 150 done is 7 percent and stays silent, while
    // 240 done is 12 percent and is reported; the next report then waits for 22. An empty total
    // counts as 0 percent, which avoids a division by zero.
    int32_t percent = total ? static_cast<int32_t>(done * 100 / total) : 0;
    if (FEnabled && percent >= FLast + FStep) {
      FCallback(static_cast<int64_t>(done), percent);
      FLast = percent;
    }
  }
  void Done(size_t total) {
    if (FEnabled)
      FCallback(static_cast<int64_t>(total), 100);
  }

private:
  const pRemoteProgressCallback& FCallback;
  bool FEnabled;
  int32_t FStep;
  int32_t FLast = 0;
};

} // namespace

// Lays the record out field by field at fixed offsets, so the order of the writes is the format.
// The buffer starts as zeros, which fills the unused tail of each text.
std::array<uint8_t, trace_record::kSize> TDataTraceRecord::ToBytes() const {
  std::array<uint8_t, trace_record::kSize> bytes{};
  uint8_t* at = bytes.data();
  auto text = [&](const std::string& value) {
    // A text takes kTextSize bytes whatever its length: one length byte, then at most kTextSize -
    // 1 characters. Longer values are cut.
    size_t length = std::min<size_t>(value.size(), trace_record::kTextSize - 1);
    at[0] = static_cast<uint8_t>(length);
    std::memcpy(at + 1, value.data(), length);
    at += trace_record::kTextSize;
  };
  // The bits of the date are copied into an integer, so PutFixed64 writes them without any
  // rounding.
  uint64_t bits;
  std::memcpy(&bits, &DateTime, 8);
  PutFixed64(at, bits);
  at += 8;
  *at++ = static_cast<uint8_t>(EventType);
  PutFixed32(at, ElapsedTime);
  at += 4;
  *at++ = RemoteEncryption ? 1 : 0;
  *at++ = RemoteCompression;
  text(RemoteHost);
  text(RemoteAddress);
  PutInt32(at, RemotePort);
  at += 4;
  text(RemoteService);
  text(RemoteUser);
  PutFixed16(at, RemoteRequestID);
  at += 2;
  text(RemoteRequestName);
  PutInt32(at, RemoteRequestSize);
  at += 4;
  PutFixed16(at, RemoteReplyResultID);
  at += 2;
  text(RemoteReplyResultName);
  PutInt32(at, RemoteReplySize);
  return bytes;
}

TRemoteClient::TRemoteClient(TDataSession& session) : FSession(session) {
}

TRemoteClient::~TRemoteClient() {
  // The ping thread uses this object and its socket, so it has to be joined before either goes
  // away.
  StopPing();
  Disconnect();
}

std::string TRemoteClient::RemoteLocation() const {
  return FSession.Host.empty() ? FSession.Address : FSession.Host;
}

std::string TRemoteClient::GetRemoteEngineVersion() const {
  int64_t whole = RemoteEngineVersion / 10000, fraction = RemoteEngineVersion % 10000;
  std::string text = std::to_string(whole) + ".";
  // Adding 10000 keeps the leading zeros of the fraction: 40900 gives whole 4 and fraction 900,
  // then 10900, "0900" and, without its trailing zeros, "09", so the text is "4.09". For 40000 one
  // zero is kept, and the padding below turns "4.0" into "4.00".
  std::string decimals = std::to_string(fraction + 10000).substr(1);
  while (decimals.size() > 1 && decimals.back() == '0')
    decimals.pop_back();
  text += decimals;
  while (text.size() < 4)
    text += "0";
  return text + " Build " + std::to_string(RemoteEngineBuildNumber);
}

void TRemoteClient::RaiseRemote(uint16_t code, const std::string& userName) {
  TErrorContext context;
  context.RemoteName = RemoteLocation();
  context.UserName = userName;
  RaiseError(code, context);
}

// Fills the request fields only for teRequest and the reply fields only for teReply; for other
// events they keep their defaults. The callback runs on the calling thread, which is the ping
// thread for a ping.
void TRemoteClient::Trace(TTraceEventType event, uint32_t elapsed) {
  if (!Tracing || !FTraceCallback)
    return;
  TDataTraceRecord record;
  record.DateTime = CurrentLocalDateTime();
  record.EventType = event;
  record.ElapsedTime = elapsed;
  record.RemoteEncryption = FSession.IsEncrypted();
  record.RemoteCompression = FSession.Compression;
  record.RemoteHost = FSession.Host.substr(0, 255);
  record.RemoteAddress = FSession.Address.substr(0, 255);
  record.RemotePort = FSession.Port;
  record.RemoteService = FSession.Service.substr(0, 255);
  record.RemoteUser = FSession.UserName.substr(0, 255);
  if (event == TTraceEventType::teRequest) {
    record.RemoteRequestID = FLastRequestHeader.Code;
    record.RemoteRequestName = TranslateRequestConstant(FLastRequestHeader.Code);
    record.RemoteRequestSize = FLastRequestHeader.TotalSize;
  } else if (event == TTraceEventType::teReply) {
    record.RemoteReplyResultID = FReply.Header().Code;
    record.RemoteReplyResultName = TranslateErrorConstant(FReply.Header().Code);
    record.RemoteReplySize = FReply.Header().TotalSize;
  }
  FTraceCallback(record);
}

// ---- Connection life ----

void TRemoteClient::OpenSocket(TTraceEventType event) {
  uint32_t started = CurrentTicks();
  std::string location = FSession.Host.empty() ? FSession.Address : FSession.Host;
  FSocket = TSocket::ConnectTo(location, FSession.Port, int32_t{FSession.TimeOut} * 1000);
  if (!FSocket.Valid()) {
    // The error is stored before Disconnect, since closing the socket could replace the system's
    // last error.
    SetPendingSocketError(LastSocketError());
    Disconnect();
    RaiseRemote(QORVAN_REMOTECONNECT);
  }
  FConnected = true;
  Trace(event, TicksElapsed(started, CurrentTicks()));
}

// Starts a new server session and therefore drops the old RemoteID and unique ID, and also an
// earlier wish not to be asked about reconnecting. Reconnect keeps all three.
void TRemoteClient::Connect() {
  if (FConnected)
    return;
  FReconnectStopAsking = false;
  RemoteID = 0;
  RemoteUniqueID.clear();
  OpenSocket(TTraceEventType::teConnect);
  TMD5Digest key = MD5String(FSession.EncryptPassword().Reveal());
  // The cipher is made even when the session is not encrypted, because Login enciphers its
  // credentials block in either case.
  FCipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
  std::lock_guard lock(FSessionLock);
  // While this flag is set, EndPack and ReceiveReply leave frames in the clear. It is declared
  // after the lock, so it is reset before the lock is released.
  TFlagScope initializing(FInitializingConnection);
  SendConnectParams();
}

void TRemoteClient::SendConnectParams() {
  TFrameBuilder& request = BeginPack(request::kConnect);
  request.PackInt64(kEngineVersion);
  request.PackBool(FSession.IsEncrypted());
  request.PackString(GetComputerNameStr() + std::to_string(CurrentProcessID()));
  request.PackInt32(static_cast<int32_t>(CurrentThreadID()));
  EndPack();
  Send();
  Receive();
  if (ResultCode() != 0) {
    uint16_t code = ResultCode();
    Disconnect();
    RaiseRemote(code);
  }
  RemoteID = FReply.Int32();
  RemoteEngineVersion = FReply.Int64();
  // The build number is in the reply only from kVersionBuildNumber on. Reading it from an older
  // server would take the bytes of the next value.
  RemoteEngineBuildNumber = RemoteEngineVersion >= kVersionBuildNumber ? FReply.Int32() : 0;
  FReply.Skip(); // the edition text
  if (RemoteEngineVersion >= kVersionUniqueID)
    RemoteUniqueID = FReply.String();
}

void TRemoteClient::Reconnect() {
  if (FConnected)
    return;
  OpenSocket(TTraceEventType::teReconnect);
  // PingLoop and Logout reach this point already holding FSessionLock, so the lock must let its
  // own thread take it again.
  std::lock_guard lock(FSessionLock);
  TFlagScope initializing(FInitializingConnection);
  SendReconnectParams();
}

void TRemoteClient::SendReconnectParams() {
  // The interrupted request stays as it was, to be sent again.
  TFrameBuilder saved = FRequest;
  // The saved header goes with the saved frame, because Trace describes a request from
  // FLastRequestHeader. The destructor of TRestore puts both back also when the reconnect raises.
  // The frame returns as EndPack left it, already enciphered where that applies, and must not be
  // packed again.
  TFrameHeader savedHeader = FLastRequestHeader;
  struct TRestore {
    TRemoteClient& Client;
    TFrameBuilder& Saved;
    TFrameHeader& Header;
    ~TRestore() {
      Client.FRequest = std::move(Saved);
      Client.FLastRequestHeader = Header;
    }
  } restore{*this, saved, savedHeader};
  TFrameBuilder& request = BeginPack(request::kReconnect);
  request.PackInt64(kEngineVersion);
  request.PackInt32(RemoteID);
  request.PackBool(FSession.IsEncrypted());
  request.PackString(GetComputerNameStr() + std::to_string(CurrentProcessID()));
  request.PackInt32(static_cast<int32_t>(CurrentThreadID()));
  if (RemoteEngineVersion >= kVersionUniqueID)
    request.PackString(RemoteUniqueID);
  EndPack();
  Send();
  Receive();
  if (ResultCode() != 0) {
    uint16_t code = ResultCode();
    Disconnect();
    RaiseRemote(code);
  }
}

// Asks the host before reconnecting. A refusal throws EAbort, and if the host also set the stop
// flag, later calls throw without asking until Connect clears it. Without a callback it reconnects
// unasked.
void TRemoteClient::HandleReconnect() {
  if (FReconnectStopAsking)
    throw EAbort();
  bool continueReconnect = true;
  if (FReconnectCallback) {
    FReconnectCallback(continueReconnect, FReconnectStopAsking);
    if (!continueReconnect)
      throw EAbort();
    // Agreeing to reconnect overrides a stop flag set in the same answer.
    FReconnectStopAsking = false;
  }
  Reconnect();
}

void TRemoteClient::Disconnect() {
  if (FConnected) {
    uint32_t started = CurrentTicks();
    FSocket.Shutdown();
    FSocket.Close();
    FConnected = false;
    Trace(TTraceEventType::teDisconnect, TicksElapsed(started, CurrentTicks()));
  }
  // Also reached with FConnected false, as after a failed connect in OpenSocket, so that the
  // socket is closed then too. RemoteID is left alone, since Reconnect needs it.
  FSocket.Close();
}

// The ping passes false, so that its background thread does not call the host's reconnect
// callback.
void TRemoteClient::CheckForConnection(bool interactive) {
  if (FConnected)
    return;
  if (interactive)
    HandleReconnect();
  else
    Reconnect();
}

// Returns only with credentials from the host. With no callback, or a refusal, it closes the
// connection and throws, so callers need not test the result.
bool TRemoteClient::CheckLogin(std::string& user, std::string& password) {
  if (!FLoginCallback || !FLoginCallback(user, password)) {
    Disconnect();
    throw EAbort();
  }
  return true;
}

void TRemoteClient::Login() {
  std::lock_guard lock(FSessionLock);
  std::string user = FSession.UserName;
  std::string password = FSession.Password.Reveal();
  if (user.empty() || password.empty())
    CheckLogin(user, password);
  // Only QORVAN_REMOTEINVLOGIN leads to another try, each time with credentials from the callback;
  // any other error is raised at once. The third wrong login closes the connection and raises.
  for (int attempt = 1;; ++attempt) {
    // Each length is stored in a single byte, so both texts are cut to 255 bytes.
    user.resize(std::min<size_t>(user.size(), 255));
    password.resize(std::min<size_t>(password.size(), 255));
    // Two length bytes and both texts, rounded up to a multiple of 8. A user of 3 and a password
    // of 6 bytes need 11, and (11 + 7) / 8 * 8 gives 16; the last 5 bytes stay zero.
    size_t blockSize = (user.size() + password.size() + 2 + 7) / 8 * 8;
    std::vector<uint8_t> block(blockSize, 0);
    block[0] = static_cast<uint8_t>(user.size());
    std::memcpy(block.data() + 1, user.data(), user.size());
    block[1 + user.size()] = static_cast<uint8_t>(password.size());
    std::memcpy(block.data() + 2 + user.size(), password.data(), password.size());
    DataEngine().Hooks().Encrypt(*FCipher, block.data(), block.size());
    TFrameBuilder& request = BeginPack(request::kLogin);
    request.PackInt32(static_cast<int32_t>(blockSize));
    request.Pack(block.data(), block.size());
    EndPack();
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    Send();
    Receive();
    uint16_t code = ResultCode();
    if (code == 0) {
      FSession.UserName = user;
      FSession.Password = TSecretText(); // the remote password is not kept once the login is done
      FLoggedIn = true;
      StartPing();
      return;
    }
    if (code != QORVAN_REMOTEINVLOGIN) {
      Disconnect();
      RaiseRemote(code, user);
    }
    FSession.UserName.clear();
    FSession.Password = TSecretText();
    if (attempt >= kLoginTries || !FConnected) {
      Disconnect();
      RaiseRemote(QORVAN_REMOTEINVLOGIN);
    }
    user.clear();
    CheckLogin(user, password);
  }
}

void TRemoteClient::Logout() {
  if (!FLoggedIn)
    return;
  // Must come before the lock is taken: StopPing joins a thread that may itself be waiting for
  // FSessionLock, and neither would then go on.
  StopPing();
  std::lock_guard lock(FSessionLock);
  // A logout that cannot reach the server leaves the session to the server's sweep.
  BestEffortCleanup([&] { SendWithoutReply(request::kLogout, true); });
  FLoggedIn = false;
  Disconnect();
}

// ---- Requests ----

void TRemoteClient::EndRemoteRequest() {
  // Both buffers are trimmed while the lock is still held, because another thread may start using
  // them as soon as it is released.
  FRequest.Trim();
  FReply.Trim();
  FSessionLock.unlock();
}

TFrameBuilder& TRemoteClient::BeginPack(uint16_t requestCode) {
  FRequest.Begin(requestCode);
  return FRequest;
}

void TRemoteClient::EndPack() {
  // Enciphering is the last step and works in place from kCipherOffset on, leaving the bytes
  // before it readable. Running it twice on one frame would spoil it, so a resend skips EndPack.
  bool encipher = FSession.IsEncrypted() && !FInitializingConnection;
  FRequest.End(RemoteEngineVersion, FSession.Compression, nullptr);
  FLastRequestHeader = FRequest.Header();
  if (encipher)
    DataEngine().Hooks().Encrypt(*FCipher, const_cast<uint8_t*>(FRequest.Data()) + frame::kCipherOffset,
                                 FRequest.Size() - frame::kCipherOffset);
}

bool TRemoteClient::TrySend() {
  // Reset before the connection test, so that a request refused for lack of a connection counts as
  // never sent when SendReceive decides on a retry.
  FLastBytesSent = 0;
  if (!FConnected)
    return false;
  TProgressSteps progress(FSendProgress, !FPinging, FSession.ProgressPercent());
  progress.Start();
  const size_t total = FRequest.Size();
  while (FLastBytesSent < total) {
    size_t piece = std::min(frame::kPieceSize, total - FLastBytesSent);
    size_t written = 0;
    bool sent =
        FSocket.WriteAll(FRequest.Data() + FLastBytesSent, piece, int32_t{FSession.TimeOut} * 1000, &written);
    // Added even when the write failed, because a part of the piece may already have gone out.
    FLastBytesSent += written;
    if (!sent)
      return false;
    progress.Piece(FLastBytesSent, total);
  }
  progress.Done(total);
  Trace(TTraceEventType::teRequest, 0);
  return true;
}

// Raises nothing when the second send fails too, but reconnecting may still throw; Logout and
// PingLoop both absorb that.
void TRemoteClient::SendWithoutReply(uint16_t requestCode, bool interactive) {
  CheckForConnection(interactive);
  BeginPack(requestCode);
  EndPack();
  if (TrySend())
    return;
  // No reply can be lost here, and the server drops a frame cut short with its connection: the whole
  // frame goes once more over a new one.
  Disconnect();
  CheckForConnection(interactive);
  TrySend();
}

void TRemoteClient::Send() {
  if (!TrySend()) {
    Disconnect();
    RaiseRemote(QORVAN_REMOTECOMMLOST);
  }
}

int TRemoteClient::ReceiveReply() {
  TReceiveLimits limits;
  limits.IdleWaitMs = int32_t{FSession.TimeOut} * 1000;
  // Allows at least a second for a frame that has begun to arrive, even when TimeOut is 0.
  limits.FrameDeadlineMs = std::max(limits.IdleWaitMs, 1000);
  std::vector<uint8_t> bytes;
  TProgressSteps steps(FReceiveProgress, !FPinging, FSession.ProgressPercent());
  bool started = false;
  auto progress = [&](size_t done, size_t total) {
    if (!started) {
      started = true;
      steps.Start();
    }
    if (done > 0)
      steps.Piece(done, total);
  };
  TReceiveResult result = ReceiveFrame(FSocket, bytes, limits, nullptr, progress);
  // Receive takes 0 as a time-out and 2 as a broken connection, so the numbers of TReceiveResult
  // must keep to that.
  if (result != TReceiveResult::Complete)
    return static_cast<int>(result);
  steps.Done(bytes.size());
  try {
    bool decipher = FSession.IsEncrypted() && !FInitializingConnection;
    FReply.Prepare(std::move(bytes), decipher ? FCipher.get() : nullptr);
  } catch (const EQORVANEngineError&) {
    return 2; // a reply that does not hold together is a broken reply
  }
  Trace(TTraceEventType::teReply, 0);
  return 1;
}

// Answers the server's callbacks until the real reply arrives. A password or progress callback
// gets its response and the loop goes on; a callback of another type is returned to the caller
// with its type word already read.
uint16_t TRemoteClient::Receive() {
  for (;;) {
    int result = ReceiveReply();
    if (result == 2) {
      Disconnect();
      RaiseRemote(QORVAN_REMOTECOMMLOST);
    }
    if (result == 0) {
      bool stayConnected = false;
      if (FTimeoutCallback)
        FTimeoutCallback(stayConnected);
      else {
        Disconnect();
        RaiseRemote(QORVAN_REMOTECOMMLOST);
      }
      if (!stayConnected) {
        Disconnect();
        throw EAbort();
      }
      // Staying connected only means waiting again for the same reply; the request is not sent a
      // second time.
      continue;
    }
    if (ResultCode() != QORVAN_REMOTECALLBACK)
      return kNoCallback;
    uint16_t type = FReply.Word();
    if (type == callback::kPasswordNeeded) {
      bool supplied = FSession.AskForPassword();
      BeginPack(request::kCallbackResponse).PackBool(supplied);
      EndPack();
      Send();
    } else if (type == callback::kProcedureProgress) {
      std::string status = FReply.String();
      uint16_t percent = FReply.Word();
      bool abort = FReply.Bool();
      FSession.DoProcedureProgress(status, percent, abort);
      BeginPack(request::kCallbackResponse).PackBool(abort);
      EndPack();
      Send();
    } else {
      return type;
    }
  }
}

uint16_t TRemoteClient::SendReceive(bool readOnly) {
  try {
    Send();
    return Receive();
  } catch (const EAbort&) {
    // A host that gives up waiting is reported as a lost connection. The raise leaves the whole
    // try block, so the handler below does not see it and no retry follows.
    RaiseRemote(QORVAN_REMOTECOMMLOST);
  } catch (const EQORVANEngineError& error) {
    if (error.ErrorCode() != QORVAN_REMOTECOMMLOST)
      throw;
    // Only a request that never left, or one that changes nothing, may go twice.
    if (FLastBytesSent != 0 && !readOnly)
      throw;
  }
  // Send and Receive have already disconnected before raising the lost connection, so this really
  // reconnects. The second exchange stands outside the try block, and its failure goes to the
  // caller.
  HandleReconnect();
  Send();
  return Receive();
}

void TRemoteClient::CheckForException() {
  if (ResultCode() != 0)
    UnpackException();
}

void TRemoteClient::UnpackErrorContext(TFrameReader& reader, TErrorContext& context) const {
  // The location comes from the session, as the reply does not contain it. The texts after it must
  // be read in exactly this order.
  context.RemoteName = RemoteLocation();
  context.UserName = reader.String();
  context.DatabaseName = reader.String();
  context.TableName = reader.String();
  context.FieldName = reader.String();
  context.IndexName = reader.String();
  context.Message = reader.String();
  context.ProcedureName = reader.String();
  context.EventName = reader.String();
  if (RemoteEngineVersion >= kVersionErrorPosition) {
    context.Line = reader.Int32();
    context.Column = reader.Int32();
  }
}

void TRemoteClient::UnpackException() {
  const uint16_t code = ResultCode();
  TErrorContext context;
  try {
    UnpackErrorContext(FReply, context);
  } catch (const EQORVANEngineError&) {
    // An error reply without its context still carries its code.
  }
  // If the context broke off, the fields read before that point are still passed on with the code.
  RaiseError(code, context);
}

void TRemoteClient::SetSessionParams() {
  StartRemoteRequest();
  struct TEnd {
    TRemoteClient& Client;
    // Releases the request lock also when the connection or the reply raises.
    ~TEnd() { Client.EndRemoteRequest(); }
  } end{*this};
  CheckForConnection(true);
  TFrameBuilder& request = BeginPack(request::kSessionParams);
  request.PackBool(FSession.ForceBufferFlush());
  request.PackBool(FSession.StrictChangeDetection());
  request.PackByte(FSession.LockRetries());
  request.PackWord(FSession.LockWait());
  request.PackByte(FSession.LockProtocol());
  request.PackWord(FSession.Progress());
  EndPack();
  // Sent as read-only, since setting the same values twice ends in the same state; a lost
  // connection may therefore repeat it even after bytes have gone.
  SendReceive(true);
  CheckForException();
}

// ---- Keep-alive ----

void TRemoteClient::StartPing() {
  // A thread that is still joinable must not be replaced: assigning over it would end the program.
  if (!FLoggedIn || !FSession.Ping || FPingThread.joinable())
    return;
  {
    std::lock_guard guard(FPingMutex);
    FPingStop = false;
  }
  FPingThread = std::thread([this] { PingLoop(); });
}

void TRemoteClient::StopPing() {
  {
    std::lock_guard guard(FPingMutex);
    // Set under the mutex, so that PingLoop cannot miss the wake-up between testing the flag and
    // starting to wait.
    FPingStop = true;
  }
  FPingWake.notify_all();
  if (FPingThread.joinable())
    FPingThread.join();
}

void TRemoteClient::PingLoop() {
  std::unique_lock guard(FPingMutex);
  while (!FPingStop) {
    // An interval of 0 becomes one second, which keeps the loop from pinging without a pause. The
    // setting is read again each round.
    auto interval = std::chrono::seconds(std::max<uint16_t>(FSession.PingInterval, 1));
    if (FPingWake.wait_for(guard, interval, [this] { return FPingStop; }))
      break;
    // FPingMutex is released during the ping, which may wait long for FSessionLock. StopPing can
    // then set its flag meanwhile, and the loop sees it once the mutex is taken again.
    guard.unlock();
    {
      std::lock_guard request(FSessionLock);
      // Keeps the host's progress callbacks silent while the ping is sent.
      FPinging = true;
      try {
        SendWithoutReply(request::kPing, false);
      } catch (...) {
        // A ping that fails is dropped; the next request reconnects.
      }
      FPinging = false;
    }
    guard.lock();
  }
}

} // namespace qorvan
