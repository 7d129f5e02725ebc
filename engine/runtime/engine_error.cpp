/*
 * Turns an engine error code and its context into a message and a thrown EQORVANEngineError, and
 * maps exceptions back to codes. The last error is one record shared by all threads under a lock,
 * while pending system and socket error numbers are kept per thread. A failing operation leaves
 * its number through OSError or the setters, and the next RaiseError on the same thread moves it
 * into the record. Message texts come from the error table, with their placeholders filled from
 * that record.
 */
#include "engine/runtime/engine_error.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_errors.h"
#include "engine/runtime/error_table.h"

#include <mutex>

namespace qorvan {
namespace {

constexpr size_t kMaxErrorTextLength = 254;

// The engine-wide last-error record and the lock that makes recording it, building the exception from
// it and reading it one step. Re-entrant, because the exception built under the lock reads the record.
struct TErrorState {
  std::recursive_mutex Section;
  TLastError Last;
};

TErrorState& ErrorState() {
  static TErrorState state;
  return state;
}

// What a failing operation on this thread left for its caller's RaiseError.
thread_local int32_t tPendingOSError = 0;
thread_local int32_t tPendingSocketError = 0;

std::string ItemText(TErrorItem item, const TLastError& record) {
  const TErrorContext& context = record.Context;
  // Numbers are shown unsigned, so -1 appears as 4294967295.
  auto number = [](int32_t value) { return std::to_string(static_cast<uint32_t>(value)); };
  switch (item) {
  case eiTable:
    return context.TableName;
  case eiDatabase:
    return context.DatabaseName;
  case eiField:
    return context.FieldName;
  case eiIndex:
    return context.IndexName;
  case eiUser:
    return context.UserName;
  case eiMessage:
    return context.Message;
  case eiProcedure:
    return context.ProcedureName;
  case eiEvent:
    return context.EventName;
  case eiLine:
    return number(context.Line);
  case eiColumn:
    return number(context.Column);
  case eiSessionID:
    return number(context.SessionID);
  case eiServer:
    return context.RemoteName;
  case eiOSError:
    return number(record.OSErrorNumber);
  }
  return std::string();
}

} // namespace

std::string FormatErrorString(uint16_t code, const TLastError& record) {
  const TErrorRow* row = FindErrorRow(code);
  if (row == nullptr || row->Message == nullptr)
    return UnknownErrorText;
  std::string text;
  size_t nextItem = 0;
  for (const char* p = row->Message; *p != '\0'; ++p) {
    // Placeholders are matched to the row's items by position; %s and %u are treated alike, since
    // ItemText returns text for both. For a message "%s, line %u" with items eiTable and eiLine,
    // the first takes the table name and the second the line. Once the items run out, a
    // placeholder is copied as it stands.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'u') && nextItem < row->ItemCount) {
      text += ItemText(row->Items[nextItem++], record);
      ++p;
    } else {
      text += *p;
    }
  }
  // The limit covers the formatted text alone; the exception's constructor puts its prefix with
  // the error number in front afterwards.
  if (text.size() > kMaxErrorTextLength)
    text.resize(kMaxErrorTextLength);
  return text;
}

// Fills the text from the latest record, whichever thread raised it and whatever code it was
// recorded for.
std::string GetErrorString(uint16_t code) {
  TErrorState& state = ErrorState();
  std::lock_guard lock(state.Section);
  return FormatErrorString(code, state.Last);
}

TLastError LastError() {
  TErrorState& state = ErrorState();
  std::lock_guard lock(state.Section);
  // The returned copy is made before the lock is released, so a caller never sees a half-written
  // record.
  return state.Last;
}

EQORVANEngineError::EQORVANEngineError(uint16_t errorCode) : EQORVANEngineError(errorCode, LastError()) {
}

EQORVANEngineError::EQORVANEngineError(uint16_t errorCode, const TLastError& record)
    : FErrorCode(errorCode), FOSErrorCode(record.OSErrorNumber), FSocketErrorCode(record.SocketErrorNumber),
      FContext(record.Context), FMessage("QORVAN Engine Error # " + std::to_string(errorCode) + " " +
                                         FormatErrorString(errorCode, record)) {
}

void RaiseError(uint16_t code, const TErrorContext& context) {
  TErrorState& state = ErrorState();
  TLastError record{code, tPendingOSError, tPendingSocketError, context};
  // The pending numbers are used once: without this reset, a later error on this thread that has
  // no system cause would report the old ones.
  tPendingOSError = 0;
  tPendingSocketError = 0;
  std::unique_lock lock(state.Section);
  state.Last = record;
  EQORVANEngineError error(code, state.Last);
  // The exception is already complete, so another thread may now replace the record without
  // changing what is thrown.
  lock.unlock();
  throw error;
}

// The file name travels as the table name, so it appears where a message has an eiTable item.
void RaiseFileError(uint16_t code, const std::string& fileName) {
  TErrorContext context;
  context.TableName = fileName;
  RaiseError(code, context);
}

std::string TranslateErrorConstant(uint16_t code) {
  const TErrorRow* row = FindErrorRow(code);
  return row != nullptr ? row->Name : std::string();
}

uint16_t ConvertExceptionToCode(const std::exception& error) {
  if (auto engineError = dynamic_cast<const EQORVANEngineError*>(&error))
    return engineError->ErrorCode();
  return QORVAN_OSUNKNOWN;
}

uint16_t ConvertExceptionToCode(std::exception_ptr error) {
  if (!error)
    return QORVAN_NONE;
  try {
    // An exception_ptr cannot be inspected directly, so it is rethrown here. Catching by reference
    // keeps the real type, which the dynamic_cast in the other overload needs to find an engine
    // error's own code.
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return ConvertExceptionToCode(caught);
  } catch (...) {
    // Not a standard exception: it has no code of its own, see below.
  }
  return QORVAN_OSUNKNOWN;
}

// Returns the engine code for the last system error and, as a side effect, leaves the number to
// display for this thread's next RaiseError. When errno is 0, the OS layer's own code is left
// instead.
int32_t OSError() {
  // The number shown to people is the system's own (errno); the OS layer's code picks the message.
  tPendingOSError = LastOSErrno() != 0 ? LastOSErrno() : LastOSError();
  return OSErrorToEngineError(LastOSError());
}

// Replaces whatever number was pending on this thread; it stays until the next RaiseError here
// takes it.
void SetPendingOSError(int32_t osErrorNumber) {
  tPendingOSError = osErrorNumber;
}
void SetPendingSocketError(int32_t socketErrorNumber) {
  tPendingSocketError = socketErrorNumber;
}
// Reading does not clear the number, so a later RaiseError still picks it up.
int32_t PendingOSError() {
  return tPendingOSError;
}
int32_t PendingSocketError() {
  return tPendingSocketError;
}

} // namespace qorvan
