/*
 * Drives one accepted connection from the start of its thread to the release of its session. Run
 * wraps ClientExecute, which repeats the same path: work out the limits, receive a frame, hand it
 * to ProcessReceive. That unpacks it into FRequest, lets the derived class's HandleReceive pack
 * FReply and then sends the reply. FInitializingConnection keeps the first exchange unenciphered,
 * while FTerminated and FClosing let other threads stop the loop and its waits.
 */
#include "engine/server/server_connection.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_system.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/table_name.h"
#include "engine/server/data_server.h"
#include "engine/server/server_session.h"

#include <algorithm>
#include <thread>

namespace qorvan {

TBaseThread::TBaseThread(TDataServer& server, TSocket socket)
    : FServer(server), FSocket(std::move(socket)), FAcceptedAt(std::chrono::steady_clock::now()) {
  FClientAddress = FSocket.PeerAddress();
  // Kept as a bare tick count so that it fits an atomic; LastActivity turns it back into a time
  // point for readers on other threads.
  FLastActivity = FAcceptedAt.time_since_epoch().count();
}

std::chrono::steady_clock::time_point TBaseThread::LastActivity() const {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FLastActivity.load()));
}

TBaseThread::~TBaseThread() = default;

void TBaseThread::CloseConnection() {
  // FTerminated stays false here: the loop ends because its next receive on the shut socket fails.
  FClosing = true;
  FSocket.Shutdown();
}

void TBaseThread::Terminate() {
  // Unlike CloseConnection this also stops the loop test, and ProcessReceive then sends no reply
  // for the request in hand.
  FTerminated = true;
  FClosing = true;
  FSocket.Shutdown();
}

void TBaseThread::SetClientIdentity(int64_t version, bool encrypted, std::string process, int32_t thread) {
  FClientVersion = version;
  FClientEncrypted = encrypted;
  FClientProcess = std::move(process);
  FClientThread = thread;
}

void TBaseThread::Log(uint8_t category, uint8_t eventType, const std::string& text,
                      const std::string& userName, int32_t sessionHandle) {
  FServer.LogEvent(category, eventType, text, FClientVersion, FClientAddress, FClientEncrypted, userName,
                   FRequest.Header().Code, FThreadID, sessionHandle);
}

void TBaseThread::Run() {
  // Set before anything else because Log passes this identifier with its events.
  FThreadID = static_cast<int32_t>(CurrentThreadID());
  try {
    ClientExecute();
  } catch (const std::exception& error) {
    Log(lcError, leNone, std::string("Internal error [") + error.what() + "]", {}, SessionHandle());
  } catch (...) {
    // Nothing but a thread's end is left to do with a failure that carries no text; the thread is
    // marked finished so that the server reaps it.
  }
  FFinished = true;
}

void TBaseThread::ClientExecute() {
  FCipher = FServer.NewConnectionCipher();
  FInitializingConnection = true;
  try {
    while (!FTerminated) {
      TReceiveLimits limits = ReceiveLimits();
      if (PendingLogin()) {
        // Pings and refused logins do not move the deadline: it counts from the acceptance.
        long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                             LoginDeadline() - std::chrono::steady_clock::now())
                             .count();
        // Both waits are cut to the time left. With 3000 ms left, an idle wait of 30000 ms becomes
        // 3000. The casts cannot overflow, since the smaller value is positive or comes from an
        // int32_t already.
        if (left <= 0)
          break;
        limits.IdleWaitMs = static_cast<int32_t>(std::min<long long>(limits.IdleWaitMs, left));
        limits.FrameDeadlineMs = static_cast<int32_t>(std::min<long long>(limits.FrameDeadlineMs, left));
      }
      std::vector<uint8_t> bytes;
      if (ReceiveFrame(FSocket, bytes, limits, &FTerminated) != TReceiveResult::Complete)
        break;
      try {
        ProcessReceive(std::move(bytes), limits.MaxFrameSize);
      } catch (const std::exception& error) {
        Log(lcError, leNone, std::string("Engine error [") + error.what() + "]", {}, SessionHandle());
        Log(lcError, leNone, std::string("Internal error processing request [") + error.what() + "]", {},
            SessionHandle());
        // The request may have been left without a complete reply, so the connection ends instead
        // of reading another frame.
        break;
      }
    }
  } catch (const std::exception& error) {
    Log(lcError, leNone, std::string("Internal error receiving request [") + error.what() + "]", {},
        SessionHandle());
  }
  // Reached after a break and after a caught exception alike, so the session is released however
  // the loop ended. The socket is shut down first.
  CloseConnection();
  ReleaseSession();
  FRequest.Trim();
  FReply.Trim();
  FCipher.reset();
}

TReceiveLimits TBaseThread::ReceiveLimits() const {
  TReceiveLimits limits;
  const TServerLimits& serverLimits = FServer.Limits();
  limits.IdleWaitMs = FServer.IdleWaitMs();
  limits.FrameDeadlineMs = serverLimits.FrameDeadlineMs;
  // A peer that has not proven a password gets frames no larger than the exchange needs.
  limits.MaxFrameSize = PendingLogin() ? std::min(serverLimits.MaxLoginFrameSize, serverLimits.MaxFrameSize)
                                       : serverLimits.MaxFrameSize;
  return limits;
}

std::chrono::steady_clock::time_point TBaseThread::LoginDeadline() const {
  return FAcceptedAt + std::chrono::milliseconds(FServer.Limits().LoginDeadlineMs);
}

bool TBaseThread::PauseUnlessClosing(int32_t ms) const {
  // Sleeps in slices of at most 20 ms, so a close is noticed soon: 50 ms takes slices of about 20,
  // 20 and 10. A zero or negative wait returns true at once unless the connection is already
  // ending.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!FTerminated && !FClosing) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return true;
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
  }
  return false;
}

void TBaseThread::ProcessReceive(std::vector<uint8_t> bytes, size_t maxFrameSize) {
  // Trims both buffers on every way out, early returns and exceptions included, and only after
  // SendReply has read FReply.
  struct TTrim {
    TBaseThread& Owner;
    ~TTrim() {
      Owner.FRequest.Trim();
      Owner.FReply.Trim();
    }
  } trim{*this};
  // Whether the client enciphers is known only once its connect or reconnect has been read, so
  // that first frame is taken as it comes.
  bool deciphered = !FInitializingConnection && FClientEncrypted;
  FRequest.Prepare(std::move(bytes), deciphered ? FCipher.get() : nullptr, maxFrameSize);
  FClientCompression = FRequest.SenderCompression();
  uint16_t code = FRequest.Header().Code;
  // Only the admission of new connections reads it, and only of connections that have not logged in.
  if (code != request::kPing && PendingLogin())
    FLastActivity = std::chrono::steady_clock::now().time_since_epoch().count();
  // The reply starts out with code 0, which stands unless the handler begins another one.
  FReply.Begin(0);
  HandleReceive(code, false);
  // Ping and logout get no reply. A ping sent before the connect also leaves
  // FInitializingConnection set, so the connect that follows is still read unenciphered.
  if (FTerminated || code == request::kPing || code == request::kLogout)
    return;
  // The send comes first in the test, so a refusal marked with FCloseAfterSend still goes out
  // before the socket is shut down.
  if (!SendReply() || FCloseAfterSend)
    Terminate();
  // Cleared after the send: the reply to the connect goes out unenciphered, and enciphering starts
  // with the next frame.
  FInitializingConnection = false;
}

bool TBaseThread::SendReply() {
  bool encipher = !FInitializingConnection && FClientEncrypted;
  FReply.End(FClientVersion, FClientCompression, encipher ? FCipher.get() : nullptr);
  return FSocket.WriteAll(FReply.Data(), FReply.Size(), FServer.Limits().FrameDeadlineMs);
}

// Packs the fields in a fixed order that the client reads by position, so a field without a value
// goes out as an empty string. A null error gives empty strings throughout, and an exception of
// another type fills only the message.
void TBaseThread::PackErrorBody(const std::exception* error) {
  const auto* engineError = dynamic_cast<const EQORVANEngineError*>(error);
  auto text = [&](auto member) { return engineError ? (engineError->*member)() : std::string(); };
  const std::string table = engineError ? PeerTableName(engineError->ErrorTableName()) : std::string();
  FReply.PackString(text(&EQORVANEngineError::ErrorUserName));
  FReply.PackString(text(&EQORVANEngineError::ErrorDatabaseName));
  FReply.PackString(table);
  FReply.PackString(text(&EQORVANEngineError::ErrorFieldName));
  FReply.PackString(text(&EQORVANEngineError::ErrorIndexName));
  FReply.PackString(engineError ? engineError->ErrorMessage() : std::string(error ? error->what() : ""));
  FReply.PackString(text(&EQORVANEngineError::ErrorProcedureName));
  FReply.PackString(text(&EQORVANEngineError::ErrorEventName));
  // Older clients do not expect the two position values, so they are left out for them.
  if (FClientVersion >= kVersionErrorPosition) {
    FReply.PackInt32(engineError ? engineError->ErrorLine() : 0);
    FReply.PackInt32(engineError ? engineError->ErrorColumn() : 0);
  }
}

std::string TBaseThread::PeerTableName(const std::string& tableName) {
  return MakeTableName(tableName, DataEngine().DataExtension).Name;
}

void TBaseThread::ReplyInvalidRequest() {
  FReply.Begin(QORVAN_REMOTEINVREQUEST);
  PackErrorBody(nullptr);
}

uint16_t TBaseThread::ErrorCodeOf(const std::exception& error) {
  const auto* engineError = dynamic_cast<const EQORVANEngineError*>(&error);
  return engineError ? engineError->ErrorCode() : QORVAN_REMOTEUNKNOWN;
}

void TBaseThread::ReplyError(const std::exception& error, const std::string& userName,
                             const std::string& additional) {
  const uint16_t code = ErrorCodeOf(error);
  // These codes are answered like the others but write no log line.
  const bool quiet = code == 8708 || code == 8709 || code == 8710 || code == 9729;
  if (!quiet) {
    std::string text = std::string("Engine error [") + error.what() + "]";
    if (!additional.empty())
      text += " Additional info [" + additional + "]";
    Log(lcError, leNone, text, userName, SessionHandle());
  }
  FReply.Begin(code);
  PackErrorBody(&error);
}

void TBaseThread::Refuse(uint16_t code, uint8_t eventType, const std::string& text,
                         const std::string& userName, int32_t sessionHandle, bool log) {
  // Only prepares the reply; ProcessReceive sends it once HandleReceive has returned.
  FReply.Begin(code);
  if (log)
    Log(lcWarning, eventType, text, userName, sessionHandle);
}

} // namespace qorvan
