// Server callbacks: a question or a report sent to the client in the middle of a request, on the
// connection that serves it. The client answers questions with request 780; meanwhile it may send pings
// (never answered) and data requests (served at once under the session lock the interrupted request
// holds). Every wait has the connection's idle time-out; a question that gets no answer takes the
// answer that stops the work.

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"

namespace qorvan {

namespace {

// A peer may nest questions by sending, while one waits, a request that asks again; each level holds a
// reply and a request on this thread's stack, so the depth is bounded. Deeper questions get no answer.
constexpr int32_t kMaxCallbackDepth = 16;
// Reports that get no answer: progress, a step of a long operation, a log line.
constexpr uint16_t kProgressReport = 2;
constexpr uint16_t kSteppedProgressReport = 4;
constexpr uint16_t kLogReport = 5;
// Questions of a long operation: may it go on, may it lose data.
constexpr uint16_t kAbortProgressQuestion = 3;
constexpr uint16_t kDataLostQuestion = 6;

} // namespace

int TBaseThread::ServerCallback(uint16_t type, const std::function<void(TFrameBuilder&)>& packValues,
                                const std::function<void(TFrameReader&)>& readAnswer) {
  if (FCallbackDepth >= kMaxCallbackDepth)
    return 0;
  struct TDepth {
    int32_t& Depth;
    explicit TDepth(int32_t& depth) : Depth(depth) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(FCallbackDepth);
  // The reply being built and the request being served are put aside: the callback message and the
  // requests served while waiting use the connection's own reader and builder.
  struct TKeepAside {
    TBaseThread& Owner;
    TFrameBuilder Reply;
    TFrameReader Request;
    explicit TKeepAside(TBaseThread& owner)
        : Owner(owner), Reply(std::move(owner.FReply)), Request(std::move(owner.FRequest)) {
      Owner.FReply = TFrameBuilder();
      Owner.FRequest = TFrameReader();
    }
    ~TKeepAside() {
      Owner.FReply = std::move(Reply);
      Owner.FRequest = std::move(Request);
    }
  } keptAside(*this);

  FReply.Begin(QORVAN_REMOTECALLBACK);
  FReply.PackWord(type);
  if (packValues)
    packValues(FReply);
  if (!SendReply()) {
    CloseConnection();
    return 0;
  }
  int result = ReceiveCallback();
  if (result == 1 && readAnswer) {
    try {
      readAnswer(FRequest);
    } catch (const EQORVANEngineError&) {
      result = 2; // an answer without its values counts as none
    }
  }
  return result;
}

int TBaseThread::ReceiveCallback() {
  while (!FTerminated && !FClosing) {
    std::vector<uint8_t> bytes;
    TReceiveResult received = ReceiveFrame(FSocket, bytes, ReceiveLimits(), &FTerminated);
    if (received != TReceiveResult::Complete)
      return static_cast<int>(received);
    try {
      FRequest.Prepare(std::move(bytes),
                       !FInitializingConnection && FClientEncrypted ? FCipher.get() : nullptr,
                       FServer.Limits().MaxFrameSize);
      if (FRequest.Header().Code == request::kCallbackResponse)
        return 1;
      FReply.Begin(0);
      HandleReceive(FRequest.Header().Code, true);
    } catch (const std::exception& error) {
      // As in the connection loop: a frame that cannot be served ends the connection.
      Log(lcError, leNone, std::string("Engine error [") + error.what() + "]", {}, SessionHandle());
      Log(lcError, leNone, std::string("Internal error processing request [") + error.what() + "]", {},
          SessionHandle());
      CloseConnection();
      return 2;
    }
    uint16_t code = FRequest.Header().Code;
    if (FTerminated || FClosing)
      return 0;
    if (code != request::kPing && !SendReply()) {
      CloseConnection();
      return 0;
    }
  }
  return 0;
}

void TBaseThread::SendServerReport(uint16_t type, const std::function<void(TFrameBuilder&)>& packValues) {
  if (FTerminated || FClosing)
    return;
  // The reply being built waits aside while the report goes out.
  struct TKeepReply {
    TBaseThread& Owner;
    TFrameBuilder Reply;
    explicit TKeepReply(TBaseThread& owner) : Owner(owner), Reply(std::move(owner.FReply)) {
      Owner.FReply = TFrameBuilder();
    }
    ~TKeepReply() { Owner.FReply = std::move(Reply); }
  } kept(*this);
  FReply.Begin(QORVAN_REMOTECALLBACK);
  FReply.PackWord(type);
  packValues(FReply);
  SendReply();
}

void TBaseThread::ReportSteppedProgress(const std::string& step, uint16_t percentDone) {
  SendServerReport(kSteppedProgressReport, [&](TFrameBuilder& message) {
    message.PackString(step);
    message.PackWord(percentDone);
  });
}

void TBaseThread::ReportLog(const std::string& text) {
  SendServerReport(kLogReport, [&](TFrameBuilder& message) { message.PackString(text); });
}

void TBaseThread::ReportProgress(uint16_t percentDone) {
  SendServerReport(kProgressReport, [&](TFrameBuilder& message) { message.PackWord(percentDone); });
}

void TBaseThread::AskAbortProgress(uint16_t percentDone, bool& abort) {
  if (FTerminated || FClosing) {
    abort = true;
    return;
  }
  bool answered = abort;
  const int result = ServerCallback(
      kAbortProgressQuestion,
      [&](TFrameBuilder& values) {
        values.PackWord(percentDone);
        values.PackBool(abort);
      },
      [&](TFrameReader& answer) { answered = answer.Bool(); });
  abort = result == 1 ? answered : true;
}

void TBaseThread::AskDataLost(uint8_t cause, const std::string& context, bool& continueChange,
                              bool& stopAsking) {
  if (FTerminated || FClosing) {
    continueChange = false;
    return;
  }
  bool answeredContinue = continueChange;
  bool answeredStop = stopAsking;
  const int result = ServerCallback(
      kDataLostQuestion,
      [&](TFrameBuilder& values) {
        values.PackByte(cause);
        values.PackString(context);
        values.PackBool(continueChange);
        values.PackBool(stopAsking);
      },
      [&](TFrameReader& answer) {
        answeredContinue = answer.Bool();
        answeredStop = answer.Bool();
      });
  if (result == 1) {
    continueChange = answeredContinue;
    stopAsking = answeredStop;
  } else {
    continueChange = false;
  }
}

bool TBaseThread::AskClientFilter(int32_t cursorHandle, const uint8_t* record, uint16_t recordSize,
                                  int32_t recordNumber) {
  // Clients before 4.40 do not expect the cursor's handle.
  constexpr int64_t kVersionFilterCursorHandle = 44000;
  constexpr uint16_t kFilterQuestion = 1;
  if (FTerminated || FClosing)
    return false;
  bool passes = false;
  ServerCallback(
      kFilterQuestion,
      [&](TFrameBuilder& values) {
        values.Pack(record, recordSize);
        values.PackInt32(recordNumber);
        if (ClientVersion() >= kVersionFilterCursorHandle)
          values.PackInt32(cursorHandle);
      },
      [&](TFrameReader& answer) { passes = answer.Bool(); });
  return passes;
}

uint8_t TBaseThread::AskCacheError(const uint8_t* record, const uint8_t* oldRecord, uint16_t recordSize,
                                   int32_t recordNumber, uint8_t operationType, bool retrying,
                                   const std::exception& error) {
  // Clients before 4.19 do not expect the retrying flag.
  constexpr int64_t kVersionCacheErrorRetrying = 41900;
  constexpr uint16_t kCacheErrorQuestion = 8;
  if (FTerminated || FClosing)
    return 0;
  uint8_t response = 0;
  const int result = ServerCallback(
      kCacheErrorQuestion,
      [&](TFrameBuilder& values) {
        values.Pack(record, recordSize);
        values.Pack(oldRecord, recordSize);
        values.PackInt32(recordNumber);
        values.PackByte(operationType);
        if (ClientVersion() >= kVersionCacheErrorRetrying)
          values.PackBool(retrying);
        // The error's fields go into the message being built, as an error reply carries them, and its
        // code after them: the message's result code is the callback's.
        PackErrorBody(&error);
        values.PackWord(ErrorCodeOf(error));
      },
      [&](TFrameReader& answer) { response = answer.Byte(); });
  return result == 1 ? response : 0;
}

bool TBaseThread::AskClientForPassword() {
  bool supplied = false;
  ServerCallback(callback::kPasswordNeeded, nullptr, [&](TFrameReader& answer) { supplied = answer.Bool(); });
  return supplied;
}

void TBaseThread::ReportProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort) {
  if (FTerminated || FClosing) {
    abort = true;
    return;
  }
  bool answered = abort;
  int result = ServerCallback(
      callback::kProcedureProgress,
      [&](TFrameBuilder& values) {
        values.PackString(status);
        values.PackWord(percentDone);
        values.PackBool(abort);
      },
      [&](TFrameReader& answer) { answered = answer.Bool(); });
  abort = result == 1 ? answered : true;
}

} // namespace qorvan
