#pragma once

// One accepted connection and its service: TServerThread on the main listener, TAdminThread on the
// administration listener. A worker thread of the listener runs it (a worker whose connection ended may
// be kept and serve a later one). The service loops: wait for a frame, unpack it, dispatch
// it, send the reply the handler packed. Every wait has a time-out; a frame must be whole by its
// deadline. Until it has logged in (or reconnected to a session whose user has), a connection gets
// only small frames and must be done by its login deadline, counted from its acceptance.
//
// The connection's fields belong to its thread. Other threads only call CloseConnection (which shuts the
// socket down so the thread's next socket step fails) and read the immutable identity values.

#include "engine/core/data_directory.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/remote_frame.h"
#include "engine/os/os_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataServer;
class TBaseSession;
class TServerSession;
class TAdminSession;

// The connection is the client data of the callbacks it installs on its session's engine session: they
// ask the client through server callbacks in the middle of the request this thread serves.
class TBaseThread : public std::enable_shared_from_this<TBaseThread>, public TClientData {
public:
  TBaseThread(TDataServer& server, TSocket socket);
  virtual ~TBaseThread();
  TBaseThread(const TBaseThread&) = delete;
  TBaseThread& operator=(const TBaseThread&) = delete;

  // Serves the connection on the calling thread (a worker of the listener) until it ends.
  void Run();
  bool Finished() const { return FFinished.load(); }
  // Ends the connection from any thread: the socket is shut down; the descriptor is closed when the
  // object goes.
  void CloseConnection();
  // Asks the thread to stop at its next step and shuts the socket down.
  void Terminate();

  virtual bool IsAdmin() const = 0;
  int32_t SessionHandle() const { return FSessionHandle.load(); }
  void SetSessionHandle(int32_t handle) { FSessionHandle.store(handle); }
  // True until a login, or a reconnect to a session with a user, has been accepted on this connection.
  bool PendingLogin() const { return FPendingLogin.load(); }
  // True once the connection was told to close (its thread may still be on its way out).
  bool Closing() const { return FClosing.load(); }
  std::chrono::steady_clock::time_point AcceptedAt() const { return FAcceptedAt; }
  // When the last request other than a ping arrived before the login (the acceptance before any): a
  // connection that has not logged in and has been quiet longest goes first when its listener is full.
  std::chrono::steady_clock::time_point LastActivity() const;
  // True while a login of this connection waits for or runs its password check: such connections are
  // not closed to make room (their number is bounded by the password checks' queue).
  bool CheckingPassword() const { return FCheckingPassword.load(); }

  // Identity of the peer, set by the connect and reconnect exchanges on the connection's thread.
  const std::string& ClientAddress() const { return FClientAddress; }
  int64_t ClientVersion() const { return FClientVersion.load(); }
  bool ClientEncrypted() const { return FClientEncrypted; }
  const std::string& ClientProcess() const { return FClientProcess; }
  const std::string& ClientUniqueID() const { return FClientUniqueID; }
  int32_t ClientThread() const { return FClientThread; }
  // The serving thread's identifier (as the logs show it), 0 before it runs.
  int32_t ThreadID() const { return FThreadID.load(); }

  // ---- Server callbacks (on this thread, in the middle of a request it serves) ----
  // Callback 0: a table password is needed. True when the client answered that it supplied one; false
  // when it did not, or when no answer came (time-out, closed or broken connection).
  bool AskClientForPassword();
  // Callback 7: progress of a server procedure. `abort` goes out as it stands and comes back as the
  // client answered; a connection that is ending, or no answer, sets it.
  void ReportProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort);
  // Callbacks 4 and 5: a step of a long operation and a log line, sent without waiting for an answer;
  // a message that cannot be sent is dropped.
  void ReportSteppedProgress(const std::string& step, uint16_t percentDone);
  void ReportLog(const std::string& text);
  // Callback 2: progress of a long operation, sent without waiting for an answer.
  void ReportProgress(uint16_t percentDone);
  // Callback 3: progress that the client may stop. `abort` goes out as it stands and comes back as the
  // client answered; a connection that is ending, or no answer, sets it.
  void AskAbortProgress(uint16_t percentDone, bool& abort);
  // Callback 6: a change would lose data. Continue and StopAsking go out as they stand and come back
  // as answered; a connection that is ending, or no answer, clears Continue.
  void AskDataLost(uint8_t cause, const std::string& context, bool& continueChange, bool& stopAsking);
  // Callback 1: whether a record passes the client's callback filter of the cursor `cursorHandle`
  // (sent to clients from 4.40). False when the answer is no, or when no answer came.
  bool AskClientFilter(int32_t cursorHandle, const uint8_t* record, uint16_t recordSize,
                       int32_t recordNumber);
  // Callback 8: a record of a cached-updates load failed. Sends the record and the old record
  // (`recordSize` bytes each), its number, the operation, the retrying flag (clients from 4.19), the
  // error's fields as an error reply has them and then the error's code (2 bytes), which the message's
  // own result code (the callback's) cannot carry; a client that does not read it ignores it. Returns
  // the client's response, 0 when no answer came or the connection is ending.
  uint8_t AskCacheError(const uint8_t* record, const uint8_t* oldRecord, uint16_t recordSize,
                        int32_t recordNumber, uint8_t operationType, bool retrying,
                        const std::exception& error);

protected:
  virtual void HandleReceive(uint16_t requestCode, bool callback) = 0;
  // The name an error reply gives a table: its own name, never a folder of the server.
  virtual std::string PeerTableName(const std::string& tableName);
  // Removes the session of this connection when the connection ends (only a session still attached
  // to this connection).
  virtual void ReleaseSession() = 0;

  // ---- For the handlers ----
  TFrameReader& Request() { return FRequest; }
  TFrameBuilder& Reply() { return FReply; }
  uint16_t RequestCode() const { return FRequest.Header().Code; }
  void BeginReply(uint16_t resultCode) { FReply.Begin(resultCode); }
  void ReplyInvalidRequest();
  // Logs the error (unless it is one of the quiet record errors) and packs the error reply.
  void ReplyError(const std::exception& error, const std::string& userName,
                  const std::string& additional = {});
  void PackErrorBody(const std::exception* error);
  // The code an error travels under: an engine error's own, 11279 for any other exception.
  static uint16_t ErrorCodeOf(const std::exception& error);
  void Log(uint8_t category, uint8_t eventType, const std::string& text, const std::string& userName,
           int32_t sessionHandle);
  void SetCloseAfterSend() { FCloseAfterSend = true; }
  void EndPendingLogin() { FPendingLogin.store(false); }
  // When a connection that has not logged in must be done.
  std::chrono::steady_clock::time_point LoginDeadline() const;
  // Waits, unless the connection is told to close or stop meanwhile; false in that case.
  bool PauseUnlessClosing(int32_t ms) const;
  TDataServer& Server() { return FServer; }
  // Reads the connect or reconnect values into the identity fields.
  void SetClientIdentity(int64_t version, bool encrypted, std::string process, int32_t thread);
  void SetClientUniqueID(std::string id) { FClientUniqueID = std::move(id); }
  // The exchanges both listeners share (texts and checks differ by listener).
  bool HandleConnect();
  bool HandleReconnect();
  void HandleLogin(TBaseSession& session);
  // Answers a refused login after `delayMs` (cut short when the connection closes meanwhile); the last
  // refusal allowed on the connection closes it after the reply.
  void RefuseLogin(uint16_t code, const char* text, const std::string& user, TBaseSession& session,
                   int32_t delayMs, bool log);
  void HandleLogout();
  // Answers a refusal with an empty body and, unless `log` is false, logs it as a warning.
  void Refuse(uint16_t code, uint8_t eventType, const std::string& text, const std::string& userName,
              int32_t sessionHandle, bool log = true);
  // Dispatch of requests 0, 1, 10, 20 and 30 and the session look-up; returns the locked session for
  // any other request, or null when the request was answered here.
  TBaseSession* DispatchCommon(uint16_t requestCode, bool callback);
  // Sends a callback message of `type` (its values packed by `packValues`) and waits for request 780.
  // Returns 1 when the answer came (then `readAnswer` reads its values), 0 when nothing came in time or
  // the connection ended, 2 for a broken frame. The reply and the request being served are kept aside
  // meanwhile and put back in every case. Requests other than 780 are served while waiting.
  int ServerCallback(uint16_t type, const std::function<void(TFrameBuilder&)>& packValues,
                     const std::function<void(TFrameReader&)>& readAnswer);

private:
  void ClientExecute();
  // Unpacks and serves one frame; `maxFrameSize` is the inflating cap the frame was received under.
  void ProcessReceive(std::vector<uint8_t> bytes, size_t maxFrameSize);
  bool SendReply();
  TReceiveLimits ReceiveLimits() const;
  int ReceiveCallback();
  // Sends a callback message of `type` that gets no answer.
  void SendServerReport(uint16_t type, const std::function<void(TFrameBuilder&)>& packValues);

  TDataServer& FServer;
  TSocket FSocket;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FPendingLogin{true};
  std::atomic<bool> FCheckingPassword{false};
  std::atomic<std::chrono::steady_clock::rep> FLastActivity{0};
  std::atomic<bool> FClosing{false};
  std::atomic<int32_t> FSessionHandle{0};
  std::atomic<int32_t> FThreadID{0};
  std::chrono::steady_clock::time_point FAcceptedAt;

  bool FInitializingConnection = true;
  bool FCloseAfterSend = false;
  std::atomic<int64_t> FClientVersion{0};
  bool FClientEncrypted = false;
  uint8_t FClientCompression = 0;
  std::string FClientAddress;
  std::string FClientUniqueID;
  std::string FClientProcess;
  int32_t FClientThread = 0;
  std::unique_ptr<TCryptoData> FCipher;
  int32_t FLoginRefusals = 0;
  // Whether the connect exchange's acceptance was logged (the first of its address's burst).
  bool FConnectLogged = true;
  // Callback waits in progress on this connection: a request served while one waits may ask again.
  int32_t FCallbackDepth = 0;

  TFrameReader FRequest;
  TFrameBuilder FReply;
};

class TServerThread;

// A handler of a main-listener request: reads the request's values, acts on the session and packs the
// reply. An exception it raises becomes the error reply.
using TMainRequestHandler = std::function<void(TServerThread& connection, TServerSession& session)>;
// Installs the handler of a main-listener request code (the data requests are added by the layers that
// own them); an empty function removes it. The codes of the connection exchange, 40 and 780 are the
// server's own and cannot be taken.
void RegisterMainRequestHandler(uint16_t code, TMainRequestHandler handler);

// The main listener's connections.
class TServerThread final : public TBaseThread {
public:
  using TBaseThread::TBaseThread;
  bool IsAdmin() const override { return false; }
  // What request handlers use.
  using TBaseThread::BeginReply;
  using TBaseThread::Reply;
  using TBaseThread::ReplyError;
  using TBaseThread::Request;
  // The session's open database with that handle; 11308 when there is none.
  static TDataDirectory& GetDataDirectory(TServerSession& session, int32_t handle);

protected:
  void HandleReceive(uint16_t requestCode, bool callback) override;
  void ReleaseSession() override;
  // A file of one of the session's databases reads as the database's name and the file's name, as a
  // local session reads it with the folder.
  std::string PeerTableName(const std::string& tableName) override;

private:
  void HandleSessionParams(TServerSession& session);
};

// The administration listener's connections.
class TAdminThread final : public TBaseThread {
public:
  using TBaseThread::TBaseThread;
  bool IsAdmin() const override { return true; }
  // What the administration request handlers use.
  using TBaseThread::BeginReply;
  using TBaseThread::Reply;
  using TBaseThread::Request;
  using TBaseThread::Server;

protected:
  void HandleReceive(uint16_t requestCode, bool callback) override;
  void ReleaseSession() override;
};

} // namespace qorvan
