// Lifetime, names, callbacks and errors of a cursor.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/remote_cursor.h"

namespace qorvan {

namespace {

// The table's own name of a caller's text (a cursor lives in its directory: a folder in the text is
// passed over), cut to the longest name a directory holds.
std::string CursorTableName(const std::string& value) {
  std::string name = MakeTableName(value, DataEngine().DataExtension).Name;
  // The cut comes after the folder and extension are gone, so only the bare name counts towards
  // the limit. Two names that differ only past it become the same table name.
  if (name.size() > kMaxTableNameLength)
    name.resize(kMaxTableNameLength);
  return name;
}

} // namespace

TDataCursor::TDataCursor(TDataDirectory& owner, bool noRemoteCall) : FDataDirectory(owner) {
  // IsRemote asks the directory, so it works here only because the initialiser list has already
  // bound FDataDirectory. Registration comes last: if making the remote branch throws, the
  // directory is not left holding a pointer to a cursor that was never completed.
  if (IsRemote())
    FRemote = std::make_unique<TRemoteCursor>(*this, noRemoteCall);
  FDataDirectory.AddDataCursor(this);
}

TDataCursor::~TDataCursor() {
  // Unregistering comes first because the directory frees the cursors still on its list; from here
  // on this one is no longer its to free.
  FDataDirectory.RemoveDataCursor(this);
  // Destruction never raises; the table is given back by CloseCursor's own guards.
  BestEffortCleanup([&] { Reset(); });
}

void TDataCursor::Reset() {
  CloseCursor(true);
  FFilterBitmap.SetBitCount(0);
}

void TDataCursor::SetTableName(const std::string& value) {
  // CheckError raises for a nonzero code, so an open cursor keeps its name; even setting the same
  // name again raises.
  if (FIsOpen)
    CheckError(QORVAN_TABLEOPEN);
  const std::string name = CursorTableName(value);
  if (name != FTableName)
    FTableName = name;
}

// Has no open check, unlike SetTableName: this name does not choose the table, it only replaces
// FTableName in what ProperTableName answers. While it is empty, FTableName shows through again.
void TDataCursor::SetErrorTableName(const std::string& value) {
  FErrorTableName = CursorTableName(value);
}

std::string TDataCursor::ProperDataDirectoryName() const {
  return FDataDirectory.ProperDataDirectoryName();
}

TDataSession& TDataCursor::DataSession() const {
  return FDataDirectory.DataSession();
}

bool TDataCursor::IsRemote() const {
  return FDataDirectory.IsRemote();
}

bool TDataCursor::InTransaction() const {
  if (FRemote)
    return FDataDirectory.InTransaction();
  // A closed local cursor has no table and answers false; the null test must stay first.
  return FDataTable && FDataTable->InTransaction();
}

uint16_t TDataCursor::ProgressPercent() const {
  return DataSession().ProgressPercent();
}

void TDataCursor::RaiseRemote() const {
  TErrorContext context;
  const TDataSession& session = DataSession();
  context.RemoteName = session.Host.empty() ? session.Address : session.Host;
  context.DatabaseName = ProperDataDirectoryName();
  context.TableName = ProperTableName();
  RaiseError(QORVAN_REMOTECONNECT, context);
}

void TDataCursor::CheckLocal() const {
  if (IsRemote())
    RaiseRemote();
}

TIndexFile& TDataCursor::IndexFile() const {
  // Needs an attached table: FDataTable is null while the cursor is closed, and it is dereferenced
  // here without a test.
  return IndexFileOf(*FDataTable);
}

void TDataCursor::CheckError(uint16_t errorCode, const std::string& errorMessage) const {
  // Zero means no error, so a caller can pass a result code straight in without testing it first.
  if (errorCode == 0)
    return;
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  context.Message = errorMessage;
  RaiseError(errorCode, context);
}

// ---- Callbacks ----

void TDataCursor::SetSteppedProgressCallback(TClientData* clientData,
                                             TCursorSteppedProgressCallback callback) {
  // The client data is kept as a plain pointer and never freed here, so it must stay valid for as
  // long as the callback can be called.
  FSteppedProgressClientData = clientData;
  FSteppedProgressCallback = std::move(callback);
}

void TDataCursor::SetLogCallback(TClientData* clientData, TCursorLogCallback callback) {
  FLogClientData = clientData;
  FLogCallback = std::move(callback);
}

void TDataCursor::SetProgressCallback(TClientData* clientData, TCursorProgressCallback callback) {
  FProgressClientData = clientData;
  FProgressCallback = std::move(callback);
}

void TDataCursor::SetDataLostCallback(TClientData* clientData, TCursorDataLostCallback callback) {
  FDataLostClientData = clientData;
  FDataLostCallback = std::move(callback);
}

void TDataCursor::DoSteppedProgress(const std::string& step, uint16_t percentDone) {
  // Calling an empty std::function throws std::bad_function_call, so an unset callback has to be
  // skipped.
  if (FSteppedProgressCallback)
    FSteppedProgressCallback(FSteppedProgressClientData, step, percentDone);
}

void TDataCursor::DoLog(const std::string& logMessage) {
  if (FLogCallback)
    FLogCallback(FLogClientData, logMessage);
}

void TDataCursor::DoProgress(uint16_t percentDone) {
  if (FProgressCallback)
    FProgressCallback(FProgressClientData, percentDone);
}

void TDataCursor::DoDataLost(uint8_t cause, const std::string& contextInfo, bool& continueWork,
                             bool& stopAsking) {
  // Without a callback both flags keep the values the caller passed in, so the caller must set
  // them to its default answer beforehand.
  if (FDataLostCallback)
    FDataLostCallback(FDataLostClientData, cause, contextInfo, continueWork, stopAsking);
}

// Only slots with a callback are repointed. With just a log callback set, FLogClientData changes
// and the other four pointers stay as they were.
void TDataCursor::CheckCallbacks(TClientData* newClientData) {
  if (FSteppedProgressCallback)
    FSteppedProgressClientData = newClientData;
  if (FLogCallback)
    FLogClientData = newClientData;
  if (FProgressCallback)
    FProgressClientData = newClientData;
  if (FDataLostCallback)
    FDataLostClientData = newClientData;
  if (FCacheErrorCallback)
    FCacheErrorClientData = newClientData;
}

} // namespace qorvan
