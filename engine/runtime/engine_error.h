#pragma once

// The engine's one exception class and the routines that record an error's context and raise it.
//
// The last-error context (code, OS and socket numbers, names, line, column, session ID) is engine-wide:
// RaiseError records it under the engine's error lock and builds the exception from it before the lock
// is released, so two threads raising at once never mix their contexts. The pending OS and socket error
// numbers, which a failing operation stores just before its caller raises, are kept per thread, so one
// thread's failure never lends its OS number to another thread's error.

#include <cstdint>
#include <exception>
#include <string>

namespace qorvan {

// The names and positions that describe where an error happened. Texts are 8-bit (CP1252), as the core
// keeps them; an empty name leaves its quotes empty in the message.
struct TErrorContext {
  std::string RemoteName, UserName, DatabaseName, TableName, FieldName, IndexName, Message, ProcedureName,
      EventName;
  int32_t Line = 0, Column = 0, SessionID = 0;
};

// The engine's record of the last error raised by any thread.
struct TLastError {
  uint16_t ErrorNumber = 0;
  int32_t OSErrorNumber = 0;
  int32_t SocketErrorNumber = 0;
  TErrorContext Context;
};

// Every engine failure. Carries the code, the message "QORVAN Engine Error # <code> <text>" and a copy
// of the error's context. Read-only once built.
class EQORVANEngineError : public std::exception {
public:
  // Builds the exception for a code from the engine's current last-error record (what RaiseError has
  // just stored). Takes the error lock to read a consistent record.
  explicit EQORVANEngineError(uint16_t errorCode);
  // Builds the exception for a code from the given record (the text is filled from it).
  EQORVANEngineError(uint16_t errorCode, const TLastError& record);

  uint16_t ErrorCode() const { return FErrorCode; }
  int32_t OSErrorCode() const { return FOSErrorCode; }
  int32_t SocketErrorCode() const { return FSocketErrorCode; }
  const std::string& ErrorRemoteName() const { return FContext.RemoteName; }
  const std::string& ErrorUserName() const { return FContext.UserName; }
  const std::string& ErrorDatabaseName() const { return FContext.DatabaseName; }
  const std::string& ErrorTableName() const { return FContext.TableName; }
  const std::string& ErrorFieldName() const { return FContext.FieldName; }
  const std::string& ErrorIndexName() const { return FContext.IndexName; }
  const std::string& ErrorMessage() const { return FContext.Message; }
  const std::string& ErrorProcedureName() const { return FContext.ProcedureName; }
  const std::string& ErrorEventName() const { return FContext.EventName; }
  int32_t ErrorLine() const { return FContext.Line; }
  int32_t ErrorColumn() const { return FContext.Column; }
  // The full message: "QORVAN Engine Error # %u %s" with the code and the code's text.
  const std::string& Message() const { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  uint16_t FErrorCode;
  int32_t FOSErrorCode;
  int32_t FSocketErrorCode;
  TErrorContext FContext;
  std::string FMessage;
};

// Records the code and context as the engine's last error (with the calling thread's pending OS and
// socket numbers), clears those pending numbers and throws EQORVANEngineError. Any thread may call it.
[[noreturn]] void RaiseError(uint16_t code, const TErrorContext& context = {});
// RaiseError for a file that is no table of its own (a journal, a text file, a file being put in
// place): the message names the file where it names a table.
[[noreturn]] void RaiseFileError(uint16_t code, const std::string& fileName);

// The text of a code filled from the engine's last-error record, cut to 254 characters.
// "An unknown error occurred" for 0, 11284 and codes the table does not know.
std::string GetErrorString(uint16_t code);
// The same, filled from the given record.
std::string FormatErrorString(uint16_t code, const TLastError& record);

// A consistent copy of the engine's last-error record.
TLastError LastError();

// The constant name of a code ("QORVAN_BOF" for 8705), empty when it has none.
std::string TranslateErrorConstant(uint16_t code);

// The code of an engine exception, 11047 (QORVAN_OSUNKNOWN) for any other exception (0 for no exception).
uint16_t ConvertExceptionToCode(const std::exception& error);
uint16_t ConvertExceptionToCode(std::exception_ptr error);

// Records the calling thread's last OS error (as the OS layer left it) as its pending OS error number
// (the system's errno) and returns the engine code it maps to (11010, 11012, 11013, 11014, 11016,
// 11023, 11025 or 11047). File routines return the negated code; the caller's RaiseError then carries
// the OS number, which message 11047 shows.
int32_t OSError();
// Stores a pending OS or socket error number for the calling thread's next RaiseError (a socket error
// handler, or a remote reply that carries the server's numbers).
void SetPendingOSError(int32_t osErrorNumber);
void SetPendingSocketError(int32_t socketErrorNumber);
int32_t PendingOSError();
int32_t PendingSocketError();

} // namespace qorvan
