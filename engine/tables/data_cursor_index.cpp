// Index selection, the range and filter state, and repositioning after a change.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace qorvan {

void TDataCursor::LoadIndexDescription() {
  FKeys.reset();
  if (FIndexPos == kPhysicalOrderPos || FIndexPos == kNoIndexPos) {
    FIndexName.clear();
    FKeySize = 0;
    FKeyFieldCount = 0;
    FKeyFields.fill(0);
    FKeyCompressionType = 0;
    FKeyDescending = FKeyUnique = FKeyCaseInsensitive = FNoKeyStatistics = false;
    FKeyDescendingFields.fill(false);
    return;
  }
  const TIndexDefinition& definition = GetIndexDefinition(FIndexPos);
  FIndexName = definition.IndexName;
  FKeySize = definition.KeySize;
  FKeyFieldCount = definition.KeyFieldCount;
  FKeyFields = definition.KeyFields;
  FKeyCompressionType = definition.KeyCompressionType;
  FKeyDescending = definition.KeyDescending;
  FKeyUnique = definition.KeyUnique;
  FKeyCaseInsensitive = definition.KeyCaseInsensitive;
  FKeyDescendingFields = definition.KeyDescendingFields;
  FNoKeyStatistics = definition.NoKeyStatistics;
  if (FRemote) {
    FKeys.emplace(FIndexPos, definition, RemoteFieldLookup(), LocaleID());
    return;
  }
  TDataFile& dataFile = FDataTable->DataFile();
  FKeys.emplace(
      FIndexPos, definition, [&dataFile](uint16_t n) { return dataFile.GetFieldDefinitionByNumber(n); },
      LocaleID());
}

void TDataCursor::SwitchIndexNoRefresh(uint8_t value) {
  FIndexPos = value;
  LoadIndexDescription();
  if (FKeys)
    FNavigator->SelectIndex(FIndexPos, IndexFile().KeyAttributes(FIndexPos), *FKeys);
  else
    FNavigator->MakeEmpty();
  if (value == kPhysicalOrderPos)
    FFiltersInEffect = true;
}

int TDataCursor::CompareKeys(const uint8_t* first, const uint8_t* second, uint16_t compareLength) const {
  return FKeys ? FKeys->CompareKeys(first, second, compareLength) : 0;
}

void TDataCursor::SetIndexPos(uint8_t value) {
  if (value == FIndexPos)
    return;
  if (FRemote) {
    FRemoteRangeInEffect = false;
    return FRemote->SetIndex(value, value == kPhysicalOrderPos ? std::string()
                                                               : GetIndexDefinition(value).IndexName);
  }
  // The index about to be read must hold every record.
  ApplyIndexKeyBatch();
  TCursorReadBracket bracket(*this);
  if (!IsPhysicalNavigation())
    FCurRecordNumber = FNavigator->CurrentEntryRecordNumber();
  ClearRange();
  SwitchIndexNoRefresh(value);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::SetIndexName(const std::string& value) {
  if (!IsPhysicalNavigation() && CompareTextIgnoreCase(value, FIndexName) == 0)
    return;
  const uint8_t count = IndexCount();
  for (int position = 0; position <= count && position < kIndexSlots; ++position)
    if (SameIndexName(GetIndexDefinition(static_cast<uint8_t>(position)).IndexName, value))
      return SetIndexPos(static_cast<uint8_t>(position));
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  context.IndexName = value;
  RaiseError(QORVAN_INVALIDINDEXNAME, context);
}

void TDataCursor::SetFilters(std::unique_ptr<TCursorFilters> filters) {
  FFilters = std::move(filters);
  FFilterSet = dynamic_cast<TCursorFilterSet*>(FFilters.get());
  if (FIsOpen) {
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
  }
}

void TDataCursor::UpdateFiltersInEffect() {
  FFiltersInEffect = IsPhysicalNavigation() || (FFilters && FFilters->AnyActive());
  if (!FFiltersInEffect) {
    FFilterBitmap.SetBitCount(0);
    FPhysicalBitmapPending = false;
  }
}

void TDataCursor::BuildPhysicalBitmap() {
  TDataFile& file = FDataTable->DataFile();
  const int32_t used = file.IOBlocksUsed();
  // Taken first: a write noted while the set is built is reread by the next build.
  const uint64_t sequence = file.ChangedBlocks().Sequence();
  const auto keep = [&] {
    FLiveRecords.Assign(FFilterBitmap);
    FLiveRecordsSequence = FRepairing ? 0 : sequence;
  };
  // When the header counts a live record in every used slot there is nothing to look for: reading the
  // whole table here made every dropped filter (each SQL execution) cost a scan. A repair trusts no
  // count and reads.
  if (!FRepairing && file.RecordCount() == used) {
    FFilterBitmap.SetBitCount(used);
    FFilterBitmap.SetBits();
    return keep();
  }
  if (!FRepairing && CatchUpLiveRecords(used)) {
    FFilterBitmap.Assign(FLiveRecords);
    FLiveRecordsSequence = sequence;
    return;
  }
  FFilterBitmap.SetBitCount(used);
  FFilterBitmap.ClearBits();
  std::vector<uint8_t> record(FRecordSize);
  // Every record is read in order: read ahead as far as the file allows.
  const TRecordScan scan(*this);
  for (int32_t number = 1; number <= used; ++number) {
    if (ReadRecord(number, kDirectionForward, record.data()) && RecordIsLive(record.data()))
      FFilterBitmap.SetBit(number);
  }
  keep();
}

bool TDataCursor::CatchUpLiveRecords(int32_t used) {
  TDataFile& file = FDataTable->DataFile();
  std::vector<int32_t> written;
  const uint64_t from = FLiveRecordsSequence;
  if (from == 0 || used < FLiveRecords.GetBitCount() || !file.ChangedBlocks().Since(from, written))
    return false;
  FLiveRecordsSequence = 0;
  FLiveRecords.SetBitCount(used);
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  std::vector<uint8_t> record(FRecordSize);
  for (const int32_t number : written) {
    if (number < 1 || number > used)
      continue;
    if (ReadRecord(number, kDirectionNone, record.data()) && RecordIsLive(record.data()))
      FLiveRecords.SetBit(number);
    else
      FLiveRecords.ClearBit(number);
  }
  // A read that found another process's change dropped what was noted; a count that disagrees means a
  // change this process did not note. Either way the table is read again.
  std::vector<int32_t> since;
  return file.ChangedBlocks().Since(from, since) && FLiveRecords.TotalBitsSet() == file.RecordCount();
}

void TDataCursor::EnsurePhysicalBitmap() {
  if (!FPhysicalBitmapPending)
    return;
  // The bracket may find another writer's change and refresh: the set is built after it.
  TCursorReadBracket bracket(*this);
  FPhysicalBitmapPending = false;
  BuildPhysicalBitmap();
  FFilterRecordCount = FFilterBitmap.TotalBitsSet();
}

void TDataCursor::RefreshRangeAndFilters(bool keepUnchangedSets) {
  FPhysicalBitmapPending = false;
  if (FFiltersInEffect && FFilters && FFilters->AnyActive()) {
    // The filters' sets hold live records only: no walk over the table is needed.
    if (keepUnchangedSets)
      FFilters->RefreshAllFilterBitmaps();
    else
      FFilters->BuildAllFilterBitmaps();
    CombineFilters();
    return;
  }
  FFilterBitmap.SetBitCount(0);
  FFilterRecordCount = 0;
  if (FFiltersInEffect) {
    // In physical order the live-record set waits for the first navigation or count that needs it.
    FPhysicalBitmapPending = true;
    if (!IsPhysicalNavigation())
      EnsurePhysicalBitmap();
  }
  RecountRange();
}

void TDataCursor::RecountRange() {
  const bool indexFilter = FFiltersInEffect && !IsPhysicalNavigation();
  FNavigator->SetFilter(indexFilter ? &FFilterBitmap : nullptr, FFilterRecordCount);
  FNavigator->CalcRangeSequenceNumbers(TotalRecordCount());
}

void TDataCursor::RefreshAfterRunRecord(int32_t recordNumber, const uint8_t* recordBuffer) {
  // A run's rows meet no active filter (AppendsGathered): the live-record bit alone follows each.
  if (FFiltersInEffect)
    UpdateFilterBit(recordNumber, RecordIsLive(recordBuffer));
}

void TDataCursor::RefreshAfterAppendedRun() {
  if (!FFiltersInEffect)
    return RefreshRangeAndFilters();
  RecountRange();
}

void TDataCursor::RefreshAfterRecordWrite(int32_t recordNumber, const uint8_t* recordBuffer,
                                          const uint8_t* oldRecordBuffer, bool deleted) {
  // A filter set (active filters, or the live records of physical order) follows the one record:
  // rebuilding it would read the whole table on every write.
  if (!FFiltersInEffect)
    return RefreshRangeAndFilters();
  if (deleted)
    RefreshRangeAndFilterDelete(recordNumber, recordBuffer);
  else
    RefreshRangeAndFilterUpdate(recordNumber, recordBuffer, oldRecordBuffer);
}

void TDataCursor::CombineFilters() {
  if (FFiltersInEffect && FFilters && FFilters->AnyActive()) {
    FPhysicalBitmapPending = false;
    FFilterBitmap.SetBitCount(std::max(PhysicalRecordsUsed(), 0));
    FFilterBitmap.SetBits();
    FFilterRecordCount = FFilters->CombineFilterBitmaps(FFilterBitmap);
    FFilters->BuildFilterKeys(FFilterBitmap, FFilterRecordCount);
  }
  RecountRange();
}

void TDataCursor::UpdateFilterBit(int32_t recordNumber, bool visible) {
  // A set still to be built will read the record as it is now.
  if (recordNumber < 1 || FPhysicalBitmapPending)
    return;
  if (FFilterBitmap.GetBitCount() == recordNumber - 1 && PhysicalRecordsUsed() <= recordNumber) {
    // The record just past the set's end, and the last of the file: the set grows by it alone.
    FFilterBitmap.AppendBit(visible);
    if (visible)
      ++FFilterRecordCount;
  } else {
    if (FFilterBitmap.GetBitCount() < recordNumber)
      FFilterBitmap.SetBitCount(std::max(recordNumber, PhysicalRecordsUsed()));
    const bool was = FFilterBitmap.BitSet(recordNumber);
    if (visible && !was) {
      FFilterBitmap.SetBit(recordNumber);
      ++FFilterRecordCount;
    } else if (!visible && was) {
      FFilterBitmap.ClearBit(recordNumber);
      --FFilterRecordCount;
    }
  }
  if (FNavigator && !IsPhysicalNavigation())
    FNavigator->SetFilter(&FFilterBitmap, FFilterRecordCount);
}

void TDataCursor::RefreshRangeAndFilterUpdate(int32_t recordUpdated, const uint8_t* recordBuffer,
                                              const uint8_t* oldRecordBuffer) {
  if (FFiltersInEffect) {
    bool visible = RecordIsLive(recordBuffer);
    if (visible && FFilters && FFilters->AnyActive())
      visible = FFilters->RecordPassesFilters(recordBuffer, recordUpdated);
    UpdateFilterBit(recordUpdated, visible);
    if (FFilters && FFilters->AnyActive())
      FFilters->RecordWritten(recordUpdated, recordBuffer, oldRecordBuffer);
  }
  RecountRange();
}

void TDataCursor::RefreshRangeAndFilterDelete(int32_t recordDeleted, const uint8_t* recordBuffer) {
  if (FFiltersInEffect) {
    UpdateFilterBit(recordDeleted, false);
    if (FFilters && FFilters->AnyActive())
      FFilters->RecordDeleted(recordDeleted, recordBuffer);
  }
  RecountRange();
}

bool TDataCursor::LiveRecordSetCheap() const {
  if (FRepairing)
    return false;
  TDataFile& file = FDataTable->DataFile();
  const int32_t used = file.IOBlocksUsed();
  // The same shortcuts BuildPhysicalBitmap takes: every slot live, or a kept set to catch up.
  return file.RecordCount() == used || (FLiveRecordsSequence != 0 && used >= FLiveRecords.GetBitCount() &&
                                        file.ChangedBlocks().Known(FLiveRecordsSequence));
}

int32_t TDataCursor::LiveRecordNear(int32_t wanted) {
  const int32_t used = PhysicalRecordsUsed();
  if (used == 0)
    return 0;
  wanted = std::clamp(wanted, 1, used);
  std::vector<uint8_t> record(FRecordSize);
  const auto live = [&](int32_t number, int direction) {
    return ReadRecord(number, direction, record.data()) && RecordIsLive(record.data());
  };
  // The same record the set would give: the first live one from `wanted` on, else the last before it.
  // Only freed slots lie between `wanted` and that record, so reading one more than the header says
  // the table has freed finds it. That search stays far below the set's read of every used slot
  // while they are fewer than a quarter of them; a header that disagrees only ends it early.
  const int32_t freed = used - std::clamp(TotalRecordCount(), 0, used);
  int32_t budget = freed < used / 4 ? std::max(kRepositionReadLimit, freed + 1) : kRepositionReadLimit;
  for (int32_t number = wanted; number <= used; ++number) {
    if (budget-- == 0)
      return 0;
    // The record itself is read alone: it is live in the common case, and nothing more is needed.
    if (live(number, number == wanted ? kDirectionNone : kDirectionForward))
      return number;
  }
  for (int32_t number = wanted - 1; number >= 1; --number) {
    if (budget-- == 0)
      return 0;
    if (live(number, kDirectionBackward))
      return number;
  }
  return 0;
}

int32_t TDataCursor::LiveRecordWithoutSet(int32_t wanted) {
  // A cursor that does not follow other cursors' changes takes its picture of the table from the set.
  if (!FPhysicalBitmapPending || FNoCursorChangeDetection || LiveRecordSetCheap())
    return 0;
  return LiveRecordNear(wanted);
}

void TDataCursor::RepositionCurrentRecord() {
  Reposition(false);
}

void TDataCursor::RepositionLeavingRecordUnread() {
  Reposition(true);
}

void TDataCursor::Reposition(bool leaveRecordUnread) {
  // A record left unread stands where the navigator stands: its key is the navigator's current key,
  // which is what the record buffer would hold had it been read.
  const bool pending = std::exchange(FRecordPending, false);
  // A navigator position still unread moves by rank, as its key would have moved it.
  const bool unread = pending && FNavigator && FNavigator->PositionUnread() && !ActiveFilterKeys();
  const uint8_t* navigatorKey = FNavigator && !unread ? FNavigator->GetCurrentKey() : nullptr;
  const bool recordHeld =
      pending ? unread || navigatorKey != nullptr
              : !FCurrentRecord.empty() && GetInt32(FCurrentRecord.data() + record_layout::kNumber) != 0;
  // When the current record is gone the cursor lands on its successor, which the next forward move
  // must then return rather than step over.
  bool vanished = false;
  if (IsPhysicalNavigation()) {
    // Before the first or after the last record of a set not yet built: nothing to move to.
    if (FPhysicalBitmapPending && (FPhysicalBOF || FPhysicalEOF))
      return;
    const int32_t wanted = std::max(FCurRecordNumber, 1);
    // While the set of every live record is pending and would be read whole, the record or its
    // neighbour is found by reading a few records: otherwise every write of a prepared INSERT that
    // another statement's rows followed read the whole table first.
    const int32_t nearby = LiveRecordWithoutSet(wanted);
    if (nearby > 0) {
      SetToWrittenPhysicalRecord(nearby);
      vanished = nearby > wanted;
    } else {
      SetToPhysicalRecord(wanted);
      vanished = FCurRecordNumber > wanted && !IsBOF() && !IsEOF();
    }
  } else if (!FKeys || RecordCount() == 0) {
    MakeEmpty();
  } else if (unread && FIndexPos != kTextIndexPos) {
    bool found = false;
    const bool above = FNavigator->RepositionUnread(found);
    vanished = !found && above && !IsBOF() && !IsEOF();
  } else if (recordHeld && FIndexPos != kTextIndexPos) {
    std::array<uint8_t, kMaxIndexKeySize> key;
    if (pending)
      std::memcpy(key.data(), navigatorKey, FKeySize);
    else
      FKeys->GetKeyValues(FCurrentRecord.data(), key.data());
    const bool found = SetToKey(key.data(), true, true);
    if (!found && !IsBOF() && !IsEOF()) {
      // A position left unread went to the range's first key exactly when the key lay below it.
      if (FNavigator->PositionUnread()) {
        vanished = FNavigator->BelowRange(key.data());
      } else {
        const uint8_t* now = GetCurrentKey();
        vanished = now && CompareKeys(now, key.data()) > 0;
      }
    }
  } else if (!pending && navigatorKey) {
    const std::vector<uint8_t> key(navigatorKey, navigatorKey + FKeySize);
    SetToKey(key.data(), true, true);
  } else {
    // No record to go back to: the view starts before its first record.
    GoFirst();
    if (!FNavigator->IsEmpty())
      FNavigator->SetBOF(true);
  }
  // Without filters the navigator shows only keys of live records inside the range, which is all the
  // check of the record would test: the read can wait.
  if (leaveRecordUnread && !IsPhysicalNavigation() && !FFiltersInEffect && !FCachedUpdates && FKeys &&
      FIndexPos != kTextIndexPos && (FNavigator->PositionUnread() || GetCurrentKey())) {
    FRecordPending = true;
    FPendingVanished = vanished;
    FOnSuccessorOfVanished = false;
    return;
  }
  RefreshCurrentRecord(kDirectionNone);
  VerifyCurrentRecord(kDirectionNone);
  FOnSuccessorOfVanished = vanished && !IsBOF() && !IsEOF();
}

bool TDataCursor::StandOnAppendedRecord(int32_t number, const TInsertedEntry& entry, const uint8_t* key) {
  // With filters a record's visibility is the filters' to say; a cached-updates table keeps other
  // record numbers in its records than the ones its entries hold.
  if (IsPhysicalNavigation() || !FKeys || FIndexPos == kTextIndexPos || FFiltersInEffect || FCachedUpdates ||
      ActiveFilterKeys())
    return false;
  // The key the writer built for the entry, else built again from the record it stored.
  std::array<uint8_t, kMaxIndexKeySize> built; // GetKeyValues writes all KeySize bytes
  if (key == nullptr) {
    FKeys->GetKeyValues(FCurrentRecord.data(), built.data());
    key = built.data();
  }
  if (!FNavigator->SetToInsertedKey(key, number, entry))
    return false;
  FOnSuccessorOfVanished = false;
  FRecordPending = false;
  return true;
}

bool TDataCursor::StayOnModifiedRecord(int32_t number, const uint8_t* oldRecord, bool keyBatch) {
  if (IsPhysicalNavigation()) {
    // In physical order the position is the record's number, which a change leaves as it is: a cursor
    // that stood on the record stays there while the record still shows.
    if (FCachedUpdates || FCurRecordNumber != number || !StandOnWrittenPhysicalRecord(number))
      return false;
    FRecordPending = false;
    return true;
  }
  // A key batch the write applied first changed the index under the position; without change
  // detection another cursor's change may have moved its rank unseen.
  if (keyBatch || !LocksOrDetects() || !FKeys || FIndexPos == kTextIndexPos || FFiltersInEffect ||
      FCachedUpdates || ActiveFilterKeys() || FNavigator->IsEmpty() || FNavigator->PositionUnread() ||
      FNavigator->CurrentEntryRecordNumber() != number)
    return false;
  std::array<uint8_t, kMaxIndexKeySize> key, oldKey; // GetKeyValues writes all KeySize bytes
  FKeys->GetKeyValues(FCurrentRecord.data(), key.data());
  FKeys->GetKeyValues(oldRecord, oldKey.data());
  // The writer left the entry alone exactly when the key bytes are the same.
  if (std::memcmp(key.data(), oldKey.data(), FKeySize) != 0 || !FNavigator->InsideRange(key.data()))
    return false;
  FNavigator->SetBOF(false);
  FNavigator->SetEOF(false);
  FOnSuccessorOfVanished = false;
  FRecordPending = false;
  return true;
}

void TDataCursor::ReadNavigatorPosition() const {
  if (!FNavigator || !FNavigator->PositionUnread())
    return;
  // Reading a position changes no visible state: it only looks up what the cursor already stands on.
  auto& self = const_cast<TDataCursor&>(*this);
  TCursorReadBracket bracket(self);
  self.FNavigator->ReadPosition();
}

void TDataCursor::LoadPendingRecord() {
  if (!FRecordPending)
    return;
  RefreshCurrentRecord(kDirectionNone);
  VerifyCurrentRecord(kDirectionNone);
  FOnSuccessorOfVanished = FPendingVanished && !IsBOF() && !IsEOF();
}

} // namespace qorvan
