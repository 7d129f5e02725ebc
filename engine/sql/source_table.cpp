// Source tables and joins as the grammar records them: table and correlation names, and the
// database each table lives in.

#include "engine/sql/source_table.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// Opens a table's directory and cursor and walks its rows, alone or joined with the tables below
// it. Single-table reads all end in ReadValidRecord, which takes records from the cursor or from a
// keyed list and skips those that do not qualify. Joined reads recurse through the join targets: a
// step first tries the last join, then earlier ones, and only then this table's own next record.
// The current-record buffer and the begin and end flags are the state shared by these layers, so
// Open and InitializeCurRecordBuffer must come before the first read.
TSourceTable::TSourceTable(TDataQuery& owner) : FDataQuery(owner) {
}

TSourceTable::~TSourceTable() {
  FJoinScanTokens.reset();
  // Destroying a join drops its filter from the target table's cursor, so the targets must still
  // exist at this point.
  FJoins.clear();
  FCurRecordBuffer.clear();
  // The cursor was opened on the directory, so it is closed and freed before the directory is.
  if (FDataCursor) {
    CloseCursor();
    FDataCursor.reset();
  }
  if (FDataDirectory != nullptr) {
    BestEffortCleanup([&] { FDataDirectory->DataSession().CloseDataDirectory(FDataDirectory); });
    FDataDirectory = nullptr;
  }
}

void TSourceTable::CloseCursor() {
  // A table that cannot be closed cleanly is still let go with its cursor.
  if (FDataCursor)
    BestEffortCleanup([&] { FDataCursor->CloseCursor(true); });
}

bool TSourceTable::CursorOpen() const {
  return FDataCursor != nullptr && FDataCursor->IsOpen();
}

// The directory comes from one of three places: a database name inside the server, where read
// rights are checked as well, the in-memory directory, or a folder path. SetTableName has already
// filled in the names this choice depends on.
void TSourceTable::Open(bool wantLive) {
  TDataDirectory& statementDirectory = FDataQuery.DataDirectory();
  TDataSession& session = statementDirectory.DataSession();
  TOpenDirectoryOptions options;
  options.KeepSharedTablesOpen = statementDirectory.KeepTablesOpen();
  if (session.IsServer()) {
    FDataDirectory = FDataQuery.OpenServerDatabase(FDirectoryName, options);
    session.DoCheckRights(*FDataDirectory, drRead);
  } else if (FDirectoryName == kMemoryDataDirectoryName) {
    std::string path;
    session.DoGetPath(FDirectoryName, path);
    FDataDirectory = session.OpenDataDirectory(FDirectoryName, path, options);
  } else {
    FDataDirectory = session.OpenDataDirectory("", FFolderPath, options);
  }
  // The cursor stays local until it has opened. If opening throws, FDataCursor is left as it was,
  // while the directory is already recorded and the destructor closes it.
  auto cursor = std::make_unique<TDataCursor>(*FDataDirectory);
  cursor->SetTableName(FTableName);
  cursor->SetReadOnly(!wantLive);
  cursor->SetExclusive(FExclusive);
  cursor->SetSourceTable(true);
  cursor->OpenCursor(false, false);
  FDataCursor = std::move(cursor);
  // A buffer sized for an earlier cursor must not be reused; InitializeCurRecordBuffer gives it
  // the new record size.
  FCurRecordBuffer.clear();
}

bool TSourceTable::TextSearch(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                              std::string_view fieldValue) {
  return FDataCursor &&
         FDataCursor->TextSearch(fieldNumber, fieldName, std::string(words), std::string(fieldValue));
}

int32_t TSourceTable::TextOccurs(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                                 std::string_view fieldValue) {
  return FDataCursor
             ? FDataCursor->TextOccurs(fieldNumber, fieldName, std::string(words), std::string(fieldValue))
             : 0;
}

int32_t TSourceTable::LastAutoIncID() {
  if (!FDataCursor)
    FDataQuery.ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
  return FDataCursor->LastAutoIncID();
}

uint16_t TSourceTable::FindField(const std::string& sourceFieldName) {
  if (!FDataCursor)
    return 0;
  return FDataCursor->GetPhysicalFieldNumber(sourceFieldName);
}

// The buffer length also serves as the stride of the keyed record list, so it has to equal the
// cursor's record size before keyed records are read. Without a cursor the buffer becomes empty.
void TSourceTable::InitializeCurRecordBuffer() {
  FCurRecordBuffer.assign(FDataCursor ? FDataCursor->RecordSize() : 0, 0);
}

// Tests the current record against the extra join condition; with no condition every record
// passes.
bool TSourceTable::EvaluateJoinScanTokens() {
  if (!FJoinScanTokens)
    return true;
  EvaluateExpTokens(
      *FJoinScanTokens, nullptr, &FDataQuery,
      [](TExpObject*, const uint8_t*, TExpToken& field) { TDataQuery::EvaluateSourceField(field); },
      static_cast<uint32_t>(FDataQuery.LocaleID()));
  // The result is a two-byte logical value, true when either byte is nonzero. A null result counts
  // as a failed condition.
  return !FJoinScanTokens->IsNull && FJoinScanTokens->DataSize() >= 2 &&
         FJoinScanTokens->Value() != nullptr &&
         (FJoinScanTokens->Value()[0] != 0 || FJoinScanTokens->Value()[1] != 0);
}

// Position -1 stands before the first record, so a plain forward step lands on 0. A count of 0
// still means keyed reading: the first read then reports the end instead of turning to the cursor.
void TSourceTable::UseKeyedRecords(size_t count) {
  FKeyedCount = static_cast<int64_t>(count);
  FKeyedAt = -1;
  FKeyedByRuns = false;
}

void TSourceTable::UseKeyRunRecords() {
  FKeyedCount = static_cast<int64_t>(FKeyRuns.Numbers.size());
  FKeyedAt = -1;
  FKeyedByRuns = true;
}

// Run lists hold the numbers directly; copied records lie back to back, so record 2 of 100-byte
// records starts at byte 200. Off either end the answer is 0.
int32_t TSourceTable::KeyedRecordNumber() const {
  if (FKeyedAt < 0 || FKeyedAt >= FKeyedCount)
    return 0;
  if (FKeyedByRuns)
    return FKeyRuns.Numbers[static_cast<size_t>(FKeyedAt)];
  return GetRecordNo(FKeyedRecords.data() + static_cast<size_t>(FKeyedAt) * FCurRecordBuffer.size());
}

uint16_t TSourceTable::ReadKeyedRecord(bool forward, bool fromEdge) {
  // Clearing fromEdge after the first pass makes a skipped run record lead on to its neighbour;
  // otherwise the same edge record would be tried forever.
  for (;; fromEdge = false) {
    FKeyedAt = fromEdge ? (forward ? 0 : FKeyedCount - 1) : FKeyedAt + (forward ? 1 : -1);
    if (FKeyedAt < 0 || FKeyedAt >= FKeyedCount) {
      // Parking just one place outside the list lets the direction turn round. With 3 records, a
      // forward end leaves position 3, and a prior step then reads position 2.
      FKeyedAt = forward ? FKeyedCount : -1;
      return forward ? QORVAN_EOF : QORVAN_BOF;
    }
    const size_t at = static_cast<size_t>(FKeyedAt);
    if (!FKeyedByRuns) {
      const size_t size = FCurRecordBuffer.size();
      std::memcpy(FCurRecordBuffer.data(), FKeyedRecords.data() + at * size, size);
      return 0;
    }
    if (FDataCursor->ReadKeyRunRecord(FKeyRuns, at, FCurRecordBuffer.data()))
      return 0;
  }
}

void TSourceTable::ReadValidRecord(bool forward, bool fromEdge) {
  // Only the flag for the direction of travel is reset and set here; the opposite flag keeps its
  // earlier value.
  bool& offTable = forward ? FEndOfTable : FBeginOfTable;
  offTable = false;
  for (;; fromEdge = false) {
    uint8_t* const record = FCurRecordBuffer.data();
    const uint16_t result =
        ReadsKeyedRecords() ? ReadKeyedRecord(forward, fromEdge)
        : fromEdge ? (forward ? FDataCursor->GetFirstRecord(record) : FDataCursor->GetLastRecord(record))
                   : (forward ? FDataCursor->GetNextRecord(record) : FDataCursor->GetPriorRecord(record));
    offTable = result == (forward ? QORVAN_EOF : QORVAN_BOF);
    if (offTable) {
      // Off either end every column reads null (a LEFT OUTER target without a match).
      std::fill(FCurRecordBuffer.begin(), FCurRecordBuffer.end(), 0);
      return;
    }
    if (result != 0)
      FDataCursor->CheckError(result);
    // A first byte of 0 marks a valid record. Others, and those failing the join scan condition,
    // are passed over by looping.
    if (FCurRecordBuffer[0] == 0 && EvaluateJoinScanTokens())
      return;
  }
}

void TSourceTable::FirstRecord() {
  ReadValidRecord(true, true);
}

void TSourceTable::NextRecord() {
  ReadValidRecord(true);
}

void TSourceTable::LastRecord() {
  ReadValidRecord(false, true);
}

void TSourceTable::PriorRecord() {
  ReadValidRecord(false);
}

void TSourceTable::RefreshRecord() {
  // Keyed records are a list of their own: after a change the next one is the next candidate.
  if (ReadsKeyedRecords())
    return ReadValidRecord(true);
  // A delete leaves the cursor on the record after the deleted one: that record is the next candidate.
  const uint16_t result = FDataCursor->GetCurrentRecord(FCurRecordBuffer.data(), false);
  FEndOfTable = result == QORVAN_EOF;
  if (FEndOfTable || (result == 0 && FCurRecordBuffer[0] == 0))
    return;
  ReadValidRecord(true);
}

bool TSourceTable::IsDriver() const {
  return FDataQuery.MasterSourceTable() == this;
}

// Without stopAtFailure the remaining joins are still initialised after one fails, so their
// targets are positioned for this outer row too. The result is false either way.
bool TSourceTable::InitializeJoins(bool stopAtFailure, bool fromEnd) {
  bool all = true;
  for (const auto& join : FJoins) {
    if (!join->InitializeJoin(fromEnd)) {
      all = false;
      if (stopAtFailure)
        break;
    }
  }
  return all;
}

bool TSourceTable::FirstRecordRead() {
  FirstRecord();
  // A driver without a record ends the whole walk, so only a table below it needs its own targets
  // prepared here.
  if (FEndOfTable) {
    // The tables below still get their filters set and their rows cleared.
    if (!FJoins.empty() && !IsDriver())
      InitializeJoins(false, false);
    return false;
  }
  return SeekJoinedRecord(false, false);
}

bool TSourceTable::LastRecordRead() {
  LastRecord();
  if (FBeginOfTable) {
    // Read backwards, the tables below get their filters set and their rows cleared in any case.
    if (!FJoins.empty())
      InitializeJoins(false, true);
    return false;
  }
  return SeekJoinedRecord(false, true);
}

bool TSourceTable::RefreshRecordRead() {
  RefreshRecord();
  if (FEndOfTable) {
    if (!FJoins.empty())
      InitializeJoins(false, false);
    return false;
  }
  return SeekJoinedRecord(true, false);
}

// Expects a record already read. Without joins that record is the answer, which is why the callers
// check for the end of the table first.
bool TSourceTable::SeekJoinedRecord(bool stopAtFailure, bool fromEnd) {
  if (FJoins.empty())
    return true;
  // A reference, not a copy: ReadValidRecord changes the flag inside the loop, and the loop
  // condition must see it.
  const bool& offTable = fromEnd ? FBeginOfTable : FEndOfTable;
  bool found = false;
  while (!offTable) {
    found = InitializeJoins(stopAtFailure, fromEnd);
    if (found)
      break;
    ReadValidRecord(!fromEnd);
  }
  return found && !offTable;
}

bool TSourceTable::NextRecordRead() {
  return StepRecordRead(true);
}

bool TSourceTable::PriorRecordRead() {
  return StepRecordRead(false);
}

bool TSourceTable::StepRecordRead(bool forward) {
  const bool& offTable = forward ? FEndOfTable : FBeginOfTable;
  if (FJoins.empty()) {
    ReadValidRecord(forward);
    return !offTable;
  }
  // The last join varies fastest, so this table's own record stays put while any join can still
  // supply another row.
  if (PriorJoinRead(static_cast<std::ptrdiff_t>(FJoins.size()) - 1, forward))
    return true;
  for (;;) {
    ReadValidRecord(forward);
    if (offTable)
      return false;
    // Stopping at the first failure is enough, because this outer record is then dropped and the
    // next one initialises the joins afresh.
    if (InitializeJoins(true, !forward))
      return true;
  }
}

// Works like an odometer through recursion. With independent targets of 2 and 3 rows, the second
// runs through its 3, the first moves on and the second restarts, giving 6 rows; position -1 then
// reports that no join is left to move.
bool TSourceTable::PriorJoinRead(std::ptrdiff_t joinPosition, bool forward) {
  if (joinPosition < 0)
    return false;
  TJoin& join = *FJoins[static_cast<size_t>(joinPosition)];
  TSourceTable& target = *join.TargetTable();
  if (target.StepRecordRead(forward))
    return true;
  if (!PriorJoinRead(joinPosition - 1, forward))
    return false;
  // The joins before this one moved on: a join whose condition reads their targets takes their new
  // rows into its filter; the target starts again from its first row (its last read backwards).
  if (GetJoinPosition(join) > 0)
    join.BuildJoinFilter();
  const bool found = forward ? target.FirstRecordRead() : target.LastRecordRead();
  // A LEFT OUTER target without a match still counts as a row; its buffer was zeroed when the read
  // ran off the table.
  return found || join.JoinType() == jtLeftOuter;
}

void TSourceTable::AddJoin(TJoinType joinType, std::unique_ptr<TExpToken> condition, TSourceTable& target) {
  for (const auto& join : FJoins) {
    // An untyped join to the same target is upgraded in place, so one target does not gain a
    // second join when its condition arrives later.
    if (join->TargetTable() == &target && (join->JoinType() == joinType || join->JoinType() == jtNone)) {
      join->AddJoinTokens(joinType, std::move(condition));
      return;
    }
  }
  FJoins.push_back(std::make_unique<TJoin>(*this, joinType, std::move(condition), &target));
}

// Recurses through the targets, so the joins must form a tree. A table of order 0 gives its
// targets 1 and theirs 2; an untyped join is skipped together with the tables reached through it.
void TSourceTable::BumpJoinOrders() {
  for (const auto& join : FJoins) {
    if (join->JoinType() == jtNone)
      continue;
    join->TargetTable()->SetJoinOrder(static_cast<uint16_t>(FJoinOrder + 1));
    join->TargetTable()->BumpJoinOrders();
  }
}

size_t TSourceTable::GetJoinPosition(const TJoin& join) const {
  size_t position = 0;
  // Later matches overwrite earlier ones. For targets B, C and D, a join that depends on B and D
  // yields 3, which as an insertion index falls right after D.
  for (size_t i = 0; i < FJoins.size(); ++i)
    if (join.DependsUpon(*FJoins[i]->TargetTable()))
      position = i + 1;
  return position;
}

TJoin* TSourceTable::GetJoin(TJoinType joinType, const TSourceTable& target) const {
  for (const auto& join : FJoins)
    if (join->JoinType() == joinType && join->TargetTable() == &target)
      return join.get();
  return nullptr;
}

std::unique_ptr<TJoin> TSourceTable::TakeJoin(const TSourceTable& target) {
  for (auto it = FJoins.begin(); it != FJoins.end(); ++it) {
    if ((*it)->TargetTable() == &target) {
      // Ownership moves out before the erase, so the join survives it and its destructor does not
      // drop the filter. The match is on the target alone, whatever the join type.
      std::unique_ptr<TJoin> join = std::move(*it);
      FJoins.erase(it);
      return join;
    }
  }
  return nullptr;
}

void TSourceTable::InsertJoin(size_t position, std::unique_ptr<TJoin> join) {
  // A position past the end appends.
  position = std::min(position, FJoins.size());
  FJoins.insert(FJoins.begin() + static_cast<std::ptrdiff_t>(position), std::move(join));
}

void TSourceTable::AddJoinScanTokens(std::unique_ptr<TExpToken> condition) {
  AndExpTokens(FJoinScanTokens, std::move(condition));
}

void TSourceTable::SetTableName(const std::string& value) {
  if (CursorOpen() || value == FTableName)
    return;
  const TTableName name = MakeTableName(value, DataEngine().DataExtension);
  FTableName = name.Name;
  // Cleared first because the server and in-memory branches leave it empty, and a folder from an
  // earlier name must not remain.
  FFolderPath.clear();
  TDataDirectory& statementDirectory = FDataQuery.DataDirectory();
  const bool server = statementDirectory.DataSession().IsServer();
  if (name.HasFolder()) {
    if (server) {
      FDirectoryName = name.DatabaseName();
    } else if (IsMemoryDirectory(name.Folder)) {
      FDirectoryName = kMemoryDataDirectoryName;
    } else {
      // Opened from the native folder; shown as the statement's written form.
      FFolderPath = name.FolderPath();
      FDirectoryName = SlashesToBackslashes(FFolderPath);
    }
  } else if (server) {
    FDirectoryName = statementDirectory.Name();
  } else if (statementDirectory.InMemory()) {
    FDirectoryName = kMemoryDataDirectoryName;
  } else {
    FFolderPath = statementDirectory.Directory();
    FDirectoryName = FFolderPath;
  }
  // The first table name becomes the correlation name only when none is set, so setting another
  // table name later keeps the existing one.
  if (FAliasName.empty())
    FAliasName = FTableName;
}

// Ignored while the cursor is open, as a table name is.
void TSourceTable::SetAliasName(const std::string& value) {
  if (!CursorOpen() && value != FAliasName)
    FAliasName = value;
}

} // namespace qorvan
