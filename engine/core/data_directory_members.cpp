// The cursors and query statements registered with a database directory.

#include "engine/core/data_directory.h"

#include <algorithm>
#include <memory>

namespace qorvan {
namespace {

// Erases the first match and keeps the order of the rest; an item that is not registered is
// ignored.
template <typename T> void RemoveFrom(std::vector<T*>& list, T* item) {
  auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end())
    list.erase(found);
}

// Frees what is still registered, last first; the objects' own unregistering is ignored meanwhile.
template <typename T> void FreeAll(std::vector<T*>& list) {
  while (!list.empty()) {
    std::unique_ptr<T> orphan(list.back());
    // Popped before orphan is destroyed at the end of the round, so the list no longer holds the
    // pointer when the destructor runs.
    list.pop_back();
  }
}

} // namespace

void TDataDirectory::AddDataCursor(TDirectoryCursor* cursor) {
  FDataCursorList.push_back(cursor);
}

void TDataDirectory::RemoveDataCursor(TDirectoryCursor* cursor) {
  if (!FFreeing)
    RemoveFrom(FDataCursorList, cursor);
}

void TDataDirectory::AddQueryStatement(TDirectoryStatement* statement) {
  FQueryStatementList.push_back(statement);
}

void TDataDirectory::RemoveQueryStatement(TDirectoryStatement* statement) {
  if (!FFreeing)
    RemoveFrom(FQueryStatementList, statement);
}

TDirectoryCursor* TDataDirectory::FindCursorByRemoteID(int32_t id) const {
  for (TDirectoryCursor* cursor : FDataCursorList)
    if (cursor->RemoteID() == id)
      return cursor;
  return nullptr;
}

void TDataDirectory::CheckCallbacks(TClientData* newClientData) {
  // The directory's own client data changes only while a progress callback is set; cursors and
  // statements are told in either case.
  if (FSteppedProgressCallback)
    FSteppedProgressClientData = newClientData;
  for (TDirectoryCursor* cursor : FDataCursorList)
    cursor->CheckCallbacks(newClientData);
  for (TDirectoryStatement* statement : FQueryStatementList)
    statement->CheckCallbacks(newClientData);
}

// Deletes the registered objects, statements before cursors, so they must be heap objects.
// FFreeing stays set afterwards, and later removals do nothing.
void TDataDirectory::FreeMembers() {
  FFreeing = true;
  FreeAll(FQueryStatementList);
  FreeAll(FDataCursorList);
}

} // namespace qorvan
