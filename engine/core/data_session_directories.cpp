// The open database directories of a TDataSession and its host callbacks.
#include "engine/core/data_session.h"

#include "engine/core/remote_requests.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/text_routines.h"

#include <utility>

namespace qorvan {

// Compares folder texts without regard to case, not the folders themselves. The caller passes path
// with its trailing separator already added, since only the stored folder is trimmed here.
TDataDirectory* TDataSession::FindLocalDirectory(const std::string& path, const std::string& name,
                                                 bool compareNames) const {
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (FDataDirectories.NextObject(handle, object)) {
    auto* directory = static_cast<TDataDirectory*>(object);
    if (CompareTextIgnoreCase(TrimBlanks(directory->Directory()), path) != 0)
      continue;
    if (compareNames && CompareTextIgnoreCase(TrimBlanks(directory->Name()), TrimBlanks(name)) != 0)
      continue;
    return directory;
  }
  return nullptr;
}

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& dataDirectoryName,
                                                const std::string& dataDirectoryPath,
                                                const TOpenDirectoryOptions& options) {
  if (FIsRemote)
    return OpenRemoteDirectory(dataDirectoryName, options);
  std::string path;
  // A path of blanks counts as no path. For "Memory" the path stays empty, and the search below
  // then matches an open directory whose folder is empty too.
  if (!TrimBlanks(dataDirectoryPath).empty())
    path = AddTrailingBackslash(dataDirectoryPath);
  else if (!IsMemoryDirectory(dataDirectoryName))
    path = AddTrailingBackslash(GetCurrentDirectoryStr());
  if (TDataDirectory* existing = FindLocalDirectory(path, dataDirectoryName, options.CompareNames)) {
    // Sharing only raises the count. KeepSharedTablesOpen of this call is not applied, so the
    // directory keeps the setting it had.
    existing->IncUseCount();
    return existing;
  }
  auto created = std::make_unique<TDataDirectory>(*this, dataDirectoryName, path);
  // The plain pointer is taken before AddObject, which takes over the ownership and leaves created
  // empty.
  TDataDirectory* directory = created.get();
  FDataDirectories.AddObject(std::move(created), false);
  directory->IncUseCount();
  directory->SetKeepTablesOpen(options.KeepSharedTablesOpen);
  return directory;
}

// Matches by name because remote directories are created with an empty folder, so comparing
// folders could not tell them apart.
TDataDirectory* TDataSession::FindRemoteDirectory(const std::string& name) const {
  int32_t handle = 0;
  THandleObject* object = nullptr;
  while (FDataDirectories.NextObject(handle, object)) {
    auto* directory = static_cast<TDataDirectory*>(object);
    if (CompareTextIgnoreCase(TrimBlanks(directory->Name()), TrimBlanks(name)) == 0)
      return directory;
  }
  return nullptr;
}

TDataDirectory* TDataSession::OpenRemoteDirectory(const std::string& name,
                                                  const TOpenDirectoryOptions& options) {
  int32_t remoteID = 0;
  bool readOnly = false;
  if (!options.NoRemoteCall) {
    // The server is asked even if the directory is already open here. If the request raises, no
    // use count has changed yet.
    TRemoteRequest request(Remote(), data_request::kOpenDataDirectory);
    request.Body().PackString(name);
    // An older server gets the name alone. The option is still stored in a newly made local
    // directory below.
    if (Remote().RemoteEngineVersion >= kVersionKeepTablesOpen)
      request.Body().PackBool(options.KeepSharedTablesOpen);
    TFrameReader& reply = request.Run(false);
    // Searched only after the server has accepted the open. A directory found here keeps its
    // earlier remote ID and read-only flag, and the reply's values are left unread.
    if (TDataDirectory* existing = FindRemoteDirectory(name)) {
      existing->IncUseCount();
      return existing;
    }
    // The reply is read in sequence: the ID first, then the read-only flag.
    remoteID = reply.Int32();
    readOnly = reply.Bool();
  } else if (TDataDirectory* existing = FindRemoteDirectory(name)) {
    existing->IncUseCount();
    return existing;
  }
  // When NoRemoteCall is set and no directory of that name is open, the new one starts with remote
  // ID 0 and not read-only.
  auto created = std::make_unique<TDataDirectory>(*this, name, std::string());
  TDataDirectory* directory = created.get();
  directory->SetRemoteID(remoteID);
  directory->SetReadOnly(readOnly);
  FDataDirectories.AddObject(std::move(created), false);
  directory->IncUseCount();
  directory->SetKeepTablesOpen(options.KeepSharedTablesOpen);
  return directory;
}

void TDataSession::CloseDataDirectory(TDataDirectory* existingDataDirectory, bool noRemoteCall) {
  // A directory with no handle or a use count of 0 is left alone, so the count cannot drop below
  // 0.
  if (!existingDataDirectory || existingDataDirectory->GetHandle() == 0 ||
      existingDataDirectory->UseCount() == 0)
    return;
  existingDataDirectory->DecUseCount();
  // With a count of 2, the first close stops here at 1 and the second goes on at 0. During a reset
  // the directory stays in the table even at 0, because freeing it would destroy the object being
  // reset.
  if (existingDataDirectory->UseCount() > 0 || existingDataDirectory->Resetting())
    return;
  // Holding the removed object in owned keeps existingDataDirectory valid for the request and the
  // Reset below. It is freed on return, so the caller must not use the pointer after the last
  // close. Being out of the table already, it cannot be found and shared while it resets.
  std::unique_ptr<THandleObject> owned = FDataDirectories.RemoveObject(existingDataDirectory, false);
  if (FIsRemote && !noRemoteCall) {
    // The server frees its twin when the session ends at the latest: a failed close is not reported.
    BestEffortCleanup([&] {
      TRemoteRequest request(Remote(), data_request::kCloseDataDirectory);
      request.Body().PackInt32(existingDataDirectory->RemoteID());
      request.Run(false);
    });
  }
  existingDataDirectory->Reset(false);
}

void TDataSession::ResetDataDirectories(bool resetCursors) {
  int32_t handle = 0;
  THandleObject* object = nullptr;
  // Leaves the directories in the handle table; the destructor frees them afterwards with
  // FreeObjects.
  while (FDataDirectories.NextObject(handle, object))
    static_cast<TDataDirectory*>(object)->Reset(resetCursors);
}

// ---- Callbacks ----

void TDataSession::SetPasswordCallback(TClientData* clientData, pPasswordCallback callback) {
  // While InsideEngine is set, a callback installed here is temporary: SetInsideEngine(false) puts
  // the kept one back over it. An empty function removes the callback.
  FPasswordCallback = {clientData, std::move(callback)};
}
void TDataSession::SetGetPathCallback(TClientData* clientData, pGetPathCallback callback) {
  FGetPathCallback = {clientData, std::move(callback)};
}
void TDataSession::SetGetRightsCallback(TClientData* clientData, pGetRightsCallback callback) {
  FGetRightsCallback = {clientData, std::move(callback)};
}
void TDataSession::SetCheckRightsCallback(TClientData* clientData, pCheckRightsCallback callback) {
  FCheckRightsCallback = {clientData, std::move(callback)};
}
void TDataSession::SetProcedureProgressCallback(TClientData* clientData,
                                                pProcedureProgressCallback callback) {
  FProcedureProgressCallback = {clientData, std::move(callback)};
}

void TDataSession::SavePasswordCallbackData() {
  // A copy, not a move, so the current callback stays in force until another one is installed.
  FSavedPasswordCallback = FPasswordCallback;
}

void TDataSession::RestorePasswordCallbackData() {
  FPasswordCallback = std::move(FSavedPasswordCallback);
  // A moved-from std::function has an unspecified value, so the kept copy is emptied explicitly.
  FSavedPasswordCallback = {};
}

void TDataSession::CheckCallbacks(TClientData* newClientData) {
  auto give = [newClientData](auto& callback) {
    if (callback)
      callback.ClientData = newClientData;
  };
  // Inside the engine the current password callback may be a temporary one with client data of its
  // own. The new data therefore goes to the kept copy, which returns later.
  give(FInsideEngine ? FSavedPasswordCallback : FPasswordCallback);
  give(FGetPathCallback);
  give(FGetRightsCallback);
  give(FCheckRightsCallback);
  give(FProcedureProgressCallback);
  int32_t handle = 0;
  THandleObject* object = nullptr;
  // Open directories are told as well, so that they do not go on with the old client data.
  while (FDataDirectories.NextObject(handle, object))
    static_cast<TDataDirectory*>(object)->CheckCallbacks(newClientData);
}

bool TDataSession::AskForPassword() {
  // The test comes first because calling an empty std::function throws; without a callback the
  // answer is simply false.
  return FPasswordCallback && FPasswordCallback.Function(FPasswordCallback.ClientData);
}

void TDataSession::DoGetPath(const std::string& dataDirectoryName, std::string& path) {
  // Without a callback, path keeps the value the caller passed in.
  if (FGetPathCallback)
    FGetPathCallback.Function(FGetPathCallback.ClientData, dataDirectoryName, path);
}

void TDataSession::DoGetRights(const std::string& dataDirectoryName, int32_t& rights) {
  // The caller must set rights beforehand, since that value stands when no callback is installed.
  if (FGetRightsCallback)
    FGetRightsCallback.Function(FGetRightsCallback.ClientData, dataDirectoryName, rights);
}

void TDataSession::DoCheckRights(TDataDirectory& dataDirectory, int32_t rightToCheck) {
  // A refusal arrives as the callback's exception, so a normal return means the right is granted,
  // also when no callback is installed.
  if (FCheckRightsCallback)
    FCheckRightsCallback.Function(FCheckRightsCallback.ClientData, dataDirectory, rightToCheck);
}

void TDataSession::DoProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort) {
  // abort is not cleared here; the caller sets its starting value.
  if (FProcedureProgressCallback)
    FProcedureProgressCallback.Function(FProcedureProgressCallback.ClientData, status, percentDone, abort);
}

} // namespace qorvan
