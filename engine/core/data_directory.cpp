/*
 * Manages the shared table objects of one database and opens, creates, renames, deletes and closes
 * tables through them. A requested name is turned into a key by DataTableKey and looked up in the
 * sorted FDataTableList, so a table already known is reused instead of being built twice. Whether
 * an object outlives a close depends on its use count, its transaction and FKeepTablesOpen.
 * Creation runs inside a journal scope, while rename and delete first empty the journal's log. The
 * binary search relies on the list's order, so new and renamed objects must enter through
 * InsertTable.
 */
#include "engine/core/data_directory.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/os/os_idle_files.h"
#include "engine/os/os_system.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/runtime/text_routines.h"

#include <cstdlib>

namespace qorvan {
namespace {

std::string TrimmedName(const std::string& name) {
  return std::string(TrimBlanks(name));
}

// Exactly one of the two flags set: a result set or its source, which the client count leaves out.
bool CountsClient(bool isResultSet, bool isSourceTable) {
  // Equal flags count: an ordinary open has both clear, and both set counts as well.
  return isResultSet == isSourceTable;
}

} // namespace

std::string DataTableKey(const TTableName& tableName) {
  // Trimmed before the cut, so the blanks removed do not use up the length limit.
  std::string key = TrimmedName(tableName.Name);
  if (key.size() > kMaxTableNameLength)
    key.resize(kMaxTableNameLength);
  return key;
}

TDataDirectory::TDataDirectory(TDataSession& session, const std::string& name, const std::string& directory)
    : FSession(session), FName(name.substr(0, kMaxDataDirectoryName)), FDirectory(directory) {
  FInMemory = CompareTextIgnoreCase(FName, kMemoryDataDirectoryName) == 0;
  if (!IsRemote()) {
    FLocks = std::make_unique<TDataDirectoryLocks>(*this);
    // The lock file has to be open before ReadOnly can be taken from it, and the recovery that
    // follows needs the lock manager for the journal lock. A remote directory skips all of this
    // and keeps FLocks null.
    FLocks->Open();
    FReadOnly = FLocks->ReadOnly();
    RecoverHotJournal();
  }
}

TDataDirectory::~TDataDirectory() {
  try {
    // These steps need the tables and the lock manager alive, so they come before any freeing. If
    // one raises, the rest of the block is skipped and the freeing below still runs.
    EndHeldJournalScope();
    Reset(false);
    CheckpointJournal();
  } catch (...) {
    // Freeing the tables below gives back whatever they still hold.
  }
  FreeMembers();
  // Holds raw pointers to objects the table list owns, so it is emptied before they are freed.
  FTransactionDataTableList.clear();
  // Popping from the back fixes the order of destruction, last name first, and takes the tables
  // down before the lock manager.
  while (!FDataTableList.empty())
    FDataTableList.pop_back();
  FLocks.reset();
  // The descriptors its tables' last closes kept go with the database.
  if (!FDirectory.empty() && !InMemory())
    CloseIdleOSFilesIn(FDirectory);
}

void TDataDirectory::Reset(bool resetCursors) {
  // Clears the flag on every way out, including an exception from the rollback or from a
  // statement's or cursor's Reset.
  struct TResettingMark {
    bool& Flag;
    explicit TResettingMark(bool& flag) : Flag(flag) { Flag = true; }
    ~TResettingMark() { Flag = false; }
  } mark(FResetting);
  FCallbackDatabaseObject.reset();
  if (!IsRemote())
    RollbackTransaction();
  // Walks a copy of the list, because a member that unregisters itself during its Reset would
  // change the list under the loop. The cursors below are handled the same way.
  for (TDirectoryStatement* statement : std::vector<TDirectoryStatement*>(FQueryStatementList))
    statement->Reset();
  if (resetCursors)
    for (TDirectoryCursor* cursor : std::vector<TDirectoryCursor*>(FDataCursorList))
      cursor->Reset();
}

bool TDataDirectory::IsRemote() const {
  return FSession.IsRemote();
}

bool TDataDirectory::InMemory() const {
  return FInMemory;
}

std::string TDataDirectory::ProperDataDirectoryName() const {
  if (IsRemote() || FSession.IsServer() || FDirectory.empty())
    return FName;
  return RemoveTrailingBackslash(FDirectory);
}

TSharedFileLists& TDataDirectory::FileLists() {
  return DataEngine().FileLists();
}

void TDataDirectory::RaiseTableError(uint16_t code, const std::string& tableName) const {
  TErrorContext context;
  context.TableName = tableName;
  context.DatabaseName = ProperDataDirectoryName();
  RaiseError(code, context);
}

void TDataDirectory::CheckNotReadOnly(const std::string& tableName) const {
  if (FReadOnly)
    RaiseTableError(QORVAN_OSEACCES, tableName);
}

// ---- The table list ----

bool TDataDirectory::FindTableIndex(const std::string& tableName, size_t& index) const {
  const std::string searched = TrimmedName(tableName);
  size_t low = 0, high = FDataTableList.size();
  // Names before low sort below the searched one and names from high on sort above it, so where
  // the two meet is the insertion point. Searching "d" in "a", "c", "e": middle 1 is smaller, low
  // becomes 2; middle 2 is larger, high becomes 2; index is 2, between "c" and "e".
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int compare = CompareTextIgnoreCase(TrimmedName(FDataTableList[middle]->GetTableName()), searched);
    if (compare == 0) {
      index = middle;
      return true;
    }
    if (compare < 0)
      low = middle + 1;
    else
      high = middle;
  }
  index = low;
  return false;
}

TDataTable* TDataDirectory::FindDataTable(const std::string& tableName) const {
  size_t index = 0;
  return FindTableIndex(tableName, index) ? FDataTableList[index].get() : nullptr;
}

void TDataDirectory::InsertTable(std::unique_ptr<TDataTable> table) {
  size_t index = 0;
  // Only the insertion point matters here; CreateDataTable and OpenDataTable come this way after a
  // lookup found nothing.
  FindTableIndex(table->GetTableName(), index);
  FDataTableList.insert(FDataTableList.begin() + static_cast<std::ptrdiff_t>(index), std::move(table));
}

// Matches by address, not by name, and does nothing for an object outside the list. After a match
// the caller's reference is dead.
void TDataDirectory::FreeTable(TDataTable& table) {
  for (size_t i = 0; i < FDataTableList.size(); ++i) {
    if (FDataTableList[i].get() == &table) {
      std::unique_ptr<TDataTable> freed = std::move(FDataTableList[i]);
      FDataTableList.erase(FDataTableList.begin() + static_cast<std::ptrdiff_t>(i));
      return; // freed here, after it left the list
    }
  }
}

TDataTable& TDataDirectory::CreateDataTable(const TTableName& newTableName, const TNewTableParams& params,
                                            const std::vector<TFieldDefinition>& fields,
                                            const TIndexDefiner& defineIndexes,
                                            const TCreateTableOptions& options) {
  CheckNotReadOnly(newTableName.Name);
  const std::string key = DataTableKey(newTableName);
  // The files' making and their headers under one journal: cut short, the next opener deletes them
  // (a caller that goes on writing the new table holds a scope around this one).
  TJournalScope journal(*this, false);
  // A known but idle object is reused in place, which keeps its position in the list; one with
  // cursors or a transaction is refused before anything is changed.
  if (TDataTable* existing = FindDataTable(key)) {
    if (existing->UseCount() > 0 || existing->InTransaction())
      RaiseTableError(QORVAN_OSEACCES, existing->ProperTableName());
    if (existing->IsOpen())
      existing->CloseTable(true, true); // an idle table kept open: its files are about to be replaced
    existing->SetErrorTableName(options.ErrorTableName);
    existing->SetExclusive(true);
    existing->SetTemporary(options.Temporary);
    existing->CreateTable(params, fields, defineIndexes, options.UseTemporaryFlag, options.ResultSet);
    journal.Commit();
    return *existing;
  }
  // Stays outside the list until its files are made: if CreateTable raises, the object is freed,
  // the list is unchanged and the unended journal scope aborts.
  auto table = std::make_unique<TDataTable>(*this);
  table->SetTableName(key);
  table->SetErrorTableName(options.ErrorTableName);
  table->SetExclusive(true);
  table->SetTemporary(options.Temporary);
  table->CreateTable(params, fields, defineIndexes, options.UseTemporaryFlag, options.ResultSet);
  // Taken before the move; moving the pointer into the list does not change the table's address.
  TDataTable& created = *table;
  InsertTable(std::move(table));
  journal.Commit();
  return created;
}

TDataTable& TDataDirectory::OpenDataTable(const TTableName& tableName, const TOpenTableOptions& options) {
  const std::string key = DataTableKey(tableName);
  if (TDataTable* existing = FindDataTable(key)) {
    // A system open of a known table returns it as it stands: nothing is opened and no use is
    // counted.
    if (options.SystemOpen)
      return *existing;
    if (existing->UseCount() > 0 || existing->InTransaction() || FKeepTablesOpen) {
      // A table held only by a transaction may be opened exclusively by its first cursor.
      const bool heldOnlyByTransaction = existing->UseCount() == 0 && existing->InTransaction();
      // An exclusive claim on either side refuses the open, whether the table is already held
      // exclusively or this opener asks for it.
      if ((existing->Exclusive() || options.Exclusive) && !heldOnlyByTransaction)
        RaiseTableError(QORVAN_OSEACCES, existing->ProperTableName());
      existing->OpenTable(false, options.DoHeaderChecks);
      if (CountsClient(options.ResultSet, options.SourceTable))
        existing->IncClientUseCount();
    } else {
      // No cursor or transaction relies on the idle object's old settings, so this opener's
      // replace them.
      existing->SetExclusive(options.Exclusive);
      existing->SetTemporary(options.Temporary);
      existing->OpenTable(false, options.DoHeaderChecks);
      if (CountsClient(options.ResultSet, options.SourceTable))
        existing->IncClientUseCount();
      // A full transaction takes in tables opened while it runs. A restricted one covers just the
      // tables it was started with, and result sets stay out of both.
      if (FInTransaction && !FRestrictedTransaction && !options.ResultSet)
        existing->StartTransaction();
    }
    return *existing;
  }
  auto table = std::make_unique<TDataTable>(*this);
  table->SetTableName(key);
  table->SetErrorTableName(options.ErrorTableName);
  table->SetExclusive(options.Exclusive);
  table->SetTemporary(options.Temporary);
  table->SetReadOnly(FReadOnly);
  // Opened before it is listed, so a failed open leaves no half-open object for a later lookup to
  // find.
  table->OpenTable(options.SystemOpen, options.DoHeaderChecks);
  if (!options.SystemOpen && CountsClient(options.ResultSet, options.SourceTable))
    table->IncClientUseCount();
  if (FInTransaction && !FRestrictedTransaction && !options.ResultSet)
    table->StartTransaction();
  TDataTable& opened = *table;
  InsertTable(std::move(table));
  return opened;
}

void TDataDirectory::CloseDataTable(TDataTable& table, const TCloseTableOptions& options) {
  bool known = false;
  // Compares addresses, so an object of the same name from another directory is not accepted.
  for (const auto& entry : FDataTableList)
    known = known || entry.get() == &table;
  if (!known)
    RaiseTableError(QORVAN_OSENOENT, table.ProperTableName());
  if (options.SystemOpen) {
    table.CloseTable(options.FreeIfTemporary, true);
    if (table.UseCount() == 0 && !table.InTransaction())
      FreeTable(table);
    return;
  }
  if (table.UseCount() > 0)
    table.CloseTable(options.FreeIfTemporary, false);
  // A table in a transaction stays listed after its last cursor leaves, so that the commit or
  // rollback can still reach it. An exclusive table goes even when tables are kept open, since it
  // would refuse the next opener. The client count is lowered only if the object survives, as a
  // freed one must not be touched.
  if (table.UseCount() == 0 && !table.InTransaction() && (!FKeepTablesOpen || table.Exclusive()))
    FreeTable(table);
  else if (CountsClient(options.ResultSet, options.SourceTable))
    table.DecClientUseCount();
}

void TDataDirectory::CloseUnusedDataTables() {
  // Runs backwards because closing may erase the entry, which would shift later ones past a
  // forward loop. The test before the decrement also ends the loop at once for an empty list, and
  // the bound check inside covers a close that removes more than one entry.
  for (size_t i = FDataTableList.size(); i-- > 0;) {
    if (i < FDataTableList.size() && FDataTableList[i]->UseCount() == 0)
      CloseDataTable(*FDataTableList[i]);
  }
}

// ---- Rename, delete, exists, list ----

void TDataDirectory::CloseForFileChange(TDataTable& table) {
  if (table.UseCount() > 0 || table.InTransaction())
    RaiseTableError(QORVAN_OSEACCES, table.ProperTableName());
  // The previous setting is saved and put back on both ways out, so a failing close does not
  // change how later closes behave.
  const bool keep = FKeepTablesOpen;
  FKeepTablesOpen = false; // so that the files really close
  try {
    table.CloseTable(true, false);
  } catch (...) {
    FKeepTablesOpen = keep;
    throw;
  }
  FKeepTablesOpen = keep;
}

void TDataDirectory::RenameDataTable(const TTableName& existingTableName, TDataDirectory& newDirectory,
                                     const TTableName& newTableName, bool backupExtensions) {
  CheckNotReadOnly(existingTableName.Name);
  // The journal's log names files: none of them changes its name while it waits.
  CheckpointJournal();
  const std::string key = DataTableKey(existingTableName);
  const std::string newKey = DataTableKey(newTableName);
  TDataTable* existing = FindDataTable(key);
  if (existing == nullptr) {
    // No listed object exists, so a short-lived one does the file work and the list needs no
    // update.
    TDataTable temporary(*this);
    temporary.SetTableName(key);
    temporary.RenameTable(newDirectory, newKey, backupExtensions);
    return;
  }
  CloseForFileChange(*existing);
  existing->RenameTable(newDirectory, newKey, backupExtensions);
  // The name is the sort key, so the object leaves the list, takes its new name and is inserted
  // afresh. Renamed in place, "alpha" turned into "zeta" would still sit at the front, where the
  // binary search would miss it.
  for (size_t i = 0; i < FDataTableList.size(); ++i) {
    if (FDataTableList[i].get() == existing) {
      std::unique_ptr<TDataTable> moved = std::move(FDataTableList[i]);
      FDataTableList.erase(FDataTableList.begin() + static_cast<std::ptrdiff_t>(i));
      moved->SetTableName(newKey);
      InsertTable(std::move(moved));
      break;
    }
  }
}

void TDataDirectory::DeleteDataTable(const TTableName& existingTableName) {
  CheckNotReadOnly(existingTableName.Name);
  CheckpointJournal();
  const std::string key = DataTableKey(existingTableName);
  TDataTable* existing = FindDataTable(key);
  if (existing == nullptr) {
    TDataTable temporary(*this);
    temporary.SetTableName(key);
    temporary.DeleteTable();
    return;
  }
  // Refuses a table in use and closes its files before DeleteTable removes them.
  CloseForFileChange(*existing);
  existing->DeleteTable();
  // Ends the object's life, so this must stay the last use of existing.
  FreeTable(*existing);
}

bool TDataDirectory::DataTableExists(const TTableName& searchTableName, bool openOnly, bool isTemporary) {
  const std::string key = DataTableKey(searchTableName);
  // A listed object settles the question without touching the disk, whatever openOnly and
  // isTemporary say.
  if (FindDataTable(key) != nullptr)
    return true;
  // An empty key would otherwise look for a file named by the extension alone.
  if (openOnly || key.empty())
    return false;
  if (IsRemote())
    return RemoteTableExists(key);
  const TDataEngine& engine = DataEngine();
  const std::string& extension = isTemporary ? engine.DataTempExtension : engine.DataExtension;
  return FileLists().FileExists(FDirectory + key + extension, InMemory(), false);
}

std::string TDataDirectory::DataTableFileName(const std::string& tableName) const {
  // Checked before the name is joined to the folder, so a name that is not plain does not become
  // part of a path.
  if (!IsPlainTableName(tableName)) {
    TErrorContext context;
    context.TableName = tableName;
    context.DatabaseName = ProperDataDirectoryName();
    RaiseError(QORVAN_OSEACCES, context);
  }
  const std::string given = FDirectory + tableName + DataEngine().DataExtension;
  // The in-memory database has no folder to search, so the name is returned as given.
  if (InMemory())
    return given;
  const FoundFile found = FindOSFile(given);
  return found.state == FoundFileState::kFound ? found.name : given;
}

void TDataDirectory::ListTableNames(std::vector<std::string>& names) {
  if (IsRemote())
    return RemoteListTableNames(names);
  FileLists().GetFileNames(FDirectory + "*" + DataEngine().DataExtension, names, {.InMemory = InMemory()});
}

std::string TDataDirectory::GetTempDataTableName() {
  const std::string prefix =
      std::to_string(std::llabs(static_cast<long long>(CurrentThreadID()))).substr(0, 5);
  for (int32_t counter = 0;; ++counter) {
    const std::string name = prefix + std::to_string(counter) + DataEngine().DataTempExtension;
    // The name is not reserved: until its table is made, another call on the same thread can
    // return it again.
    if (!DataTableExists(MakeTableName(name, DataEngine().DataTempExtension), false, true))
      return name;
  }
}

} // namespace qorvan
