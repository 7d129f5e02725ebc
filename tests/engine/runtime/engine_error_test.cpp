/*
 * Checks how engine errors are raised, worded and recorded. Raising an error takes a code and a
 * context, adds the operating system and socket numbers pending on the calling thread, and throws
 * an exception that carries the lot. It also records the code and context as the last error and
 * clears the pending numbers. The text for a code is filled from that last recorded context, so
 * the tests raise first and ask for the text afterwards. The final tests cover the tables that
 * turn codes into constant names.
 */
#include "engine/os/error_codes.h"
#include "engine/os/os_errors.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/request_names.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qorvan {
namespace engine_error_test {

// Raises the error and hands back a copy of the exception, so a test can inspect it after the
// catch block. The raise also replaces the last error and uses up the pending numbers, and some
// tests call this just for that effect.
EQORVANEngineError CatchRaised(uint16_t code, const TErrorContext& context) {
  try {
    RaiseError(code, context);
  } catch (const EQORVANEngineError& error) {
    return error;
  }
  ADD_FAILURE() << "RaiseError returned";
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned.
  return EQORVANEngineError(0, {});
}

// The fields all hold different values, so a placeholder filled from the wrong field shows up in
// the text.
TErrorContext FullContext() {
  TErrorContext context;
  context.RemoteName = "srv01";
  context.UserName = "ana";
  context.DatabaseName = "Estoque";
  context.TableName = "T01";
  context.FieldName = "Codigo";
  context.IndexName = "ByName";
  context.Message = "Expected )";
  context.ProcedureName = "Nightly";
  context.EventName = "Purge";
  context.Line = 3;
  context.Column = 17;
  context.SessionID = 42;
  return context;
}

TEST(EngineError, MessagesAreFilledFromTheContextInPlaceholderOrder) {
  struct Case {
    uint16_t code;
    const char* text;
  };
  // The order of placeholders depends on the message: a key violation names the index before the
  // table, while the invalid field message names field, index and table. Codes without a text of
  // their own, such as 12345, fall back to the unknown error.
  const Case cases[] = {
      {QORVAN_BOF, "Beginning of table 'T01' unexpectedly encountered"},
      {QORVAN_KEYVIOL, "Duplicate key found in the index 'ByName' of the table 'T01'"},
      {QORVAN_SEARCHCOLREQD, "Invalid field 'Codigo' specified for the index 'ByName' in the table 'T01'"},
      {QORVAN_INVALIDFILTER, "Filter error for the table 'T01' - Expected ) at line 3, column 17"},
      {QORVAN_LOCKWRITELOCK, "Cannot write lock the lock file for the database 'Estoque'"},
      {QORVAN_SESSIONLOCKED, "Cannot lock the session (ID: 42)"},
      {QORVAN_REMOTEUNKNOWN, "An unknown error ('Expected )') occurred with the connection to the database "
                             "server at 'srv01', please check the server log"},
      {QORVAN_REMOTENOTAUTH, "The user 'ana' is not authorized to perform this operation with the database "
                             "'Estoque' on the database server at 'srv01'"},
      {QORVAN_REMOTENOPROCUSER, "The procedure user 'ana' does not exist for the database 'Nightly' on the "
                                "database server at 'srv01'"},
      {QORVAN_REMOTEDUPEVENT, "The event 'Purge' already exists on the database server at 'srv01'"},
      {QORVAN_SQLPARSE, "SQL parsing error - Expected ) at line 3, column 17"},
      {QORVAN_TRANSTRIGGERERROR, "An error occurred during a transaction trigger on the database 'Estoque' - "
                                 "Expected )"},
      {QORVAN_SQLTRIGGERERROR,
       "An error occurred during an SQL trigger on the database 'Estoque' - Expected )"},
      {QORVAN_OSENOMEM, "There is insufficient operating system memory available for the current operation"},
      {QORVAN_COMPRESS, "Error compressing data"},
      {QORVAN_NONE, "An unknown error occurred"},
      {QORVAN_REMOTECALLBACK, "An unknown error occurred"},
      {12345, "An unknown error occurred"},
  };
  for (const Case& c : cases) {
    EQORVANEngineError error = CatchRaised(c.code, FullContext());
    EXPECT_EQ(error.ErrorCode(), c.code);
    // Only the code is passed, so the names in the text come from the context recorded by the
    // raise just above. Another raise in between would change the result.
    EXPECT_EQ(GetErrorString(c.code), c.text);
    EXPECT_EQ(error.Message(), "QORVAN Engine Error # " + std::to_string(c.code) + " " + c.text);
    EXPECT_STREQ(error.what(), error.Message().c_str());
  }
}

TEST(EngineError, ExceptionCarriesTheWholeContext) {
  // The pending numbers must be set before the raise, because that is when they are copied into
  // the exception.
  SetPendingOSError(EIO);
  SetPendingSocketError(104);
  EQORVANEngineError error = CatchRaised(QORVAN_KEYORRECDELETED, FullContext());
  EXPECT_EQ(error.Message(), "QORVAN Engine Error # 8708 Record has been changed or deleted by another user, "
                             "session, or table cursor in the table 'T01'");
  EXPECT_EQ(error.OSErrorCode(), EIO);
  EXPECT_EQ(error.SocketErrorCode(), 104);
  EXPECT_EQ(error.ErrorRemoteName(), "srv01");
  EXPECT_EQ(error.ErrorUserName(), "ana");
  EXPECT_EQ(error.ErrorDatabaseName(), "Estoque");
  EXPECT_EQ(error.ErrorTableName(), "T01");
  EXPECT_EQ(error.ErrorFieldName(), "Codigo");
  EXPECT_EQ(error.ErrorIndexName(), "ByName");
  EXPECT_EQ(error.ErrorMessage(), "Expected )");
  EXPECT_EQ(error.ErrorProcedureName(), "Nightly");
  EXPECT_EQ(error.ErrorEventName(), "Purge");
  EXPECT_EQ(error.ErrorLine(), 3);
  EXPECT_EQ(error.ErrorColumn(), 17);
  // The session ID is checked through the last error, which keeps the same context as the
  // exception.
  EXPECT_EQ(LastError().Context.SessionID, 42);
}

TEST(EngineError, RaisingClearsPendingNumbersAndReplacesTheWholeContext) {
  SetPendingOSError(EIO);
  SetPendingSocketError(111);
  // The returned exception is dropped; what matters here is that raising resets both pending
  // numbers.
  CatchRaised(QORVAN_READERR, FullContext());
  EXPECT_EQ(PendingOSError(), 0);
  EXPECT_EQ(PendingSocketError(), 0);

  // The second context names only a database. If contexts were merged, T01 and srv01 from the
  // first raise would still appear below.
  TErrorContext onlyDatabase;
  onlyDatabase.DatabaseName = "Other";
  EQORVANEngineError second = CatchRaised(QORVAN_READERR, onlyDatabase);
  EXPECT_EQ(second.OSErrorCode(), 0);
  EXPECT_EQ(second.SocketErrorCode(), 0);
  EXPECT_EQ(second.ErrorTableName(), "");
  // A missing name leaves empty quotes in the text rather than changing the sentence.
  EXPECT_EQ(second.Message(), "QORVAN Engine Error # 9217 Error reading from the table or backup file ''");
  TLastError last = LastError();
  EXPECT_EQ(last.ErrorNumber, QORVAN_READERR);
  EXPECT_EQ(last.Context.DatabaseName, "Other");
  EXPECT_EQ(last.Context.RemoteName, "");
  EXPECT_EQ(last.Context.SessionID, 0);
}

TEST(EngineError, OSErrorMapsTheLastSystemErrorAndUnknownShowsItsNumber) {
  struct Case {
    int osError;
    int32_t code;
  };
  // Several system errors share one engine code: a missing file and a path component that is not a
  // directory both give QORVAN_OSENOENT. Errors without a code of their own, here EIO and ENOSPC,
  // become QORVAN_OSUNKNOWN.
  const Case cases[] = {{ENOENT, QORVAN_OSENOENT}, {ENOTDIR, QORVAN_OSENOENT}, {EMFILE, QORVAN_OSEMFILE},
                        {EACCES, QORVAN_OSEACCES}, {EEXIST, QORVAN_OSEACCES},  {EBUSY, QORVAN_OSEACCES},
                        {EBADF, QORVAN_OSEBADF},   {ENOMEM, QORVAN_OSENOMEM},  {ENODEV, QORVAN_OSENODEV},
                        {EXDEV, QORVAN_OSENOTSAM}, {EIO, QORVAN_OSUNKNOWN},    {ENOSPC, QORVAN_OSUNKNOWN}};
  for (const Case& c : cases) {
    SetLastOSErrorFromErrno(c.osError);
    EXPECT_EQ(OSError(), c.code) << c.osError;
    // Mapping the error does not use up the pending number, so a raise that follows can still
    // report it.
    EXPECT_EQ(PendingOSError(), c.osError);
  }
  SetLastOSErrorFromErrno(ENOSPC);
  // The code must be fetched before the raise, which then puts the pending ENOSPC number into the
  // text. That number is the one clue to the cause, since the code itself just says unknown.
  int32_t code = OSError();
  TErrorContext context;
  context.TableName = "Materiais";
  EQORVANEngineError error = CatchRaised(static_cast<uint16_t>(code), context);
  EXPECT_EQ(error.Message(), "QORVAN Engine Error # 11047 An unknown operating system error " +
                                 std::to_string(ENOSPC) +
                                 " occurred with the table or backup file 'Materiais'");
  EXPECT_EQ(error.OSErrorCode(), ENOSPC);
  // Resets the system error so that ENOSPC is not left behind for tests that run later on this
  // thread.
  SetLastOSError(0, 0);
}

TEST(EngineError, PendingNumbersBelongToTheirThread) {
  SetPendingOSError(EIO);
  // The -1 differs from both possible outcomes, 0 and EIO, so it also reveals a thread that never
  // stored its result.
  int32_t seenElsewhere = -1;
  std::thread other([&] { seenElsewhere = CatchRaised(QORVAN_WRITEERR, {}).OSErrorCode(); });
  other.join();
  EXPECT_EQ(seenElsewhere, 0);
  // The raise on the other thread cleared that thread's number and left this one alone.
  EXPECT_EQ(PendingOSError(), EIO);
  // Nothing was raised on this thread to clear the number, so it is reset by hand.
  SetPendingOSError(0);
}

TEST(EngineError, ConcurrentRaisesNeverMixTheirContexts) {
  // Each thread raises with its own table name and checks the exception it caught, both the field
  // and the finished message. A message built from storage shared between threads would sooner or
  // later show the other name. Each thread has its own counter, read after the join, so counting
  // needs no lock.
  auto raiser = [](std::string table, int* mixed) {
    TErrorContext context;
    context.TableName = table;
    for (int i = 0; i < 2000; ++i) {
      EQORVANEngineError error = CatchRaised(QORVAN_TABLEOPEN, context);
      if (error.ErrorTableName() != table ||
          error.Message() != "QORVAN Engine Error # 10031 The table '" + table + "' is already in use")
        ++*mixed;
    }
  };
  int mixedA = 0, mixedB = 0;
  std::thread a(raiser, "Alpha", &mixedA), b(raiser, "Beta", &mixedB);
  a.join();
  b.join();
  EXPECT_EQ(mixedA, 0);
  EXPECT_EQ(mixedB, 0);
}

TEST(EngineError, TextsAreCutTo254Characters) {
  TErrorContext context = FullContext();
  context.UserName = std::string(120, 'u');
  context.DatabaseName = std::string(120, 'd');
  // The full text has 329 characters. The first 174 run up to the opening quote of the database
  // name, so the cut at 254 keeps 80 of its 120 letters and loses the server name.
  std::string full = "The database user '" + context.UserName + "' does not exist for the database '" +
                     context.DatabaseName + "' on the database server at 'srv01'";
  EQORVANEngineError error = CatchRaised(QORVAN_REMOTENODBUSER, context);
  EXPECT_EQ(GetErrorString(QORVAN_REMOTENODBUSER), full.substr(0, 254));
  // The limit applies to the text alone; the prefix with the error number comes on top of it.
  EXPECT_EQ(error.Message(), "QORVAN Engine Error # 11297 " + full.substr(0, 254));

  context.UserName = std::string(71, 'u');
  context.DatabaseName = "";
  context.RemoteName = std::string(78, 's');
  std::string exact = "The user '" + context.UserName +
                      "' is not authorized to perform this operation with the "
                      "database '' on the database server at '" +
                      context.RemoteName + "'";
  // Guards the test's own sums: with 71 and 78 letters the text has exactly 254 characters, the
  // longest that must survive uncut.
  ASSERT_EQ(exact.size(), 254u);
  CatchRaised(QORVAN_REMOTENOTAUTH, context);
  EXPECT_EQ(GetErrorString(QORVAN_REMOTENOTAUTH), exact);
}

TEST(EngineError, ConstantNames) {
  struct Case {
    uint16_t code;
    const char* name;
  };
  // Codes without a constant give an empty name, including gaps between known codes such as 8707.
  // QORVAN_REMOTECALLBACK has a name even though its message is the unknown error.
  const Case cases[] = {{0, "QORVAN_NONE"},
                        {8705, "QORVAN_BOF"},
                        {11284, "QORVAN_REMOTECALLBACK"},
                        {11047, "QORVAN_OSUNKNOWN"},
                        {15878, "QORVAN_CANNOTLOADLDDRV"},
                        {10243, ""},
                        {11300, ""},
                        {11315, ""},
                        {11316, ""},
                        {8707, ""},
                        {65535, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(TranslateErrorConstant(c.code), c.name) << c.code;
}

TEST(EngineError, ConvertExceptionToCode) {
  EXPECT_EQ(ConvertExceptionToCode(CatchRaised(QORVAN_TABLEFULL, {})), QORVAN_TABLEFULL);
  // Exceptions from outside the engine carry no engine code, so they become QORVAN_OSUNKNOWN. The
  // exception_ptr form does the same for a thrown int, which is not even a std::exception.
  EXPECT_EQ(ConvertExceptionToCode(std::runtime_error("disk")), QORVAN_OSUNKNOWN);
  EXPECT_EQ(ConvertExceptionToCode(std::make_exception_ptr(CatchRaised(QORVAN_EOF, {}))), QORVAN_EOF);
  EXPECT_EQ(ConvertExceptionToCode(std::make_exception_ptr(7)), QORVAN_OSUNKNOWN);
}

TEST(RequestNames, NamesAndGaps) {
  struct Case {
    uint16_t code;
    const char* name;
  };
  const Case cases[] = {{0, "REQUEST_CONNECTPARAMS"},
                        {20, "REQUEST_LOGIN"},
                        {41, "REQUEST_DELALLMEMTABLES"},
                        {830, "REQUEST_SAVERESULT"},
                        {840, ""},
                        {901, "REQUEST_GETPROCNAMES"},
                        {1251, "REQUEST_PROCEDURE"},
                        {1360, "REQUEST_DELETERECORDBLOCK"},
                        {2, ""},
                        {1361, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(TranslateRequestConstant(c.code), c.name) << c.code;
  int named = 0;
  // The counter is wider than the code on purpose: a uint16_t would wrap from 65535 to 0 and the
  // loop would not end. Counting the names over the whole range catches an added or lost entry
  // that the samples above miss.
  for (uint32_t code = 0; code <= 65535; ++code)
    named += !TranslateRequestConstant(static_cast<uint16_t>(code)).empty();
  EXPECT_EQ(named, 153);
}

} // namespace engine_error_test
} // namespace qorvan
