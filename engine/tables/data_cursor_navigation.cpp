// First, last, next and prior records, record numbers and bookmarks.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/at_exit.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qorvan {

bool TDataCursor::IsBOF() const {
  if (FRemote)
    return FRemote->IsBOF();
  if (IsPhysicalNavigation())
    return FPhysicalBOF;
  return FNavigator ? FNavigator->IsBOF() : true;
}

bool TDataCursor::IsEOF() const {
  if (FRemote)
    return FRemote->IsEOF();
  if (IsPhysicalNavigation())
    return FPhysicalEOF;
  return FNavigator ? FNavigator->IsEOF() : true;
}

int32_t TDataCursor::RecordCount() const {
  if (FRemote)
    return FRemote->RecordCount();
  if (IsPhysicalNavigation())
    return FilterRecordCount();
  return FNavigator ? FNavigator->RecordCount() : 0;
}

int32_t TDataCursor::RecordNumber() const {
  if (FRemote)
    return IsPhysicalNavigation() ? 0 : FRemote->SequenceNumber();
  if (IsPhysicalNavigation() || !FNavigator)
    return 0;
  return FNavigator->RecordNumber();
}

int32_t TDataCursor::PhysicalRecordNumber() const {
  if (FRemote)
    return FRemote->RecordNumber();
  // A live-record set still to be built: the cursor stands on a record it wrote, or on none (0).
  if (FPhysicalBitmapPending && IsPhysicalNavigation())
    return FCurRecordNumber;
  if (RecordCount() == 0)
    return 0;
  if (IsPhysicalNavigation())
    return FCurRecordNumber;
  ReadNavigatorPosition();
  return FNavigator ? FNavigator->PhysicalRecordNumber() : 0;
}

void TDataCursor::MakeEmpty() {
  ForgetHeldRecord();
  FCurRecordNumber = 0;
  FRecordPending = false;
  FPhysicalBOF = FPhysicalEOF = true;
  if (FNavigator)
    FNavigator->MakeEmpty();
  if (!FCurrentRecord.empty())
    std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
}

// ---- Internal moves ----

void TDataCursor::GoFirst() {
  FOnSuccessorOfVanished = false;
  if (const auto* keys = FilterKeysForMoves())
    return (void)(keys->empty() ? MakeEmpty() : (void)PositionOnFilterKey(0));
  if (!IsPhysicalNavigation())
    return FNavigator->First();
  // While the live-record set is pending and would be read whole, the first live record is found by
  // reading from the first slot: a cursor that takes only its first record after rows were freed read
  // the whole table otherwise. The set waits for the first move past it.
  if (const int32_t first = LiveRecordWithoutSet(1); first > 0) {
    FCurRecordNumber = first;
    FPhysicalBOF = FPhysicalEOF = false;
    return;
  }
  int32_t number = 0;
  if (RecordCount() == 0 || !FFilterBitmap.NextBitSet(number))
    return MakeEmpty();
  FCurRecordNumber = number;
  FPhysicalBOF = FPhysicalEOF = false;
}

void TDataCursor::GoLast() {
  FOnSuccessorOfVanished = false;
  if (const auto* keys = FilterKeysForMoves())
    return (void)(keys->empty() ? MakeEmpty()
                                : (void)PositionOnFilterKey(static_cast<int32_t>(keys->size()) - 1));
  if (!IsPhysicalNavigation())
    return FNavigator->Last();
  EnsurePhysicalBitmap();
  int32_t number = FFilterBitmap.GetBitCount() + 1;
  if (RecordCount() == 0 || !FFilterBitmap.PriorBitSet(number))
    return MakeEmpty();
  FCurRecordNumber = number;
  FPhysicalBOF = FPhysicalEOF = false;
}

void TDataCursor::MoveBy(int32_t n) {
  if (n == 0)
    return;
  FOnSuccessorOfVanished = false;
  if (FilterKeysForMoves())
    return MoveByFilterKeys(n);
  if (!IsPhysicalNavigation())
    return FNavigator->MoveBy(n);
  if (RecordCount() == 0)
    return MakeEmpty();
  int32_t number = FCurRecordNumber;
  const bool moved = n > 0 ? FFilterSetSteps.NextBitsSet(FFilterBitmap, number, n)
                           : FFilterSetSteps.PriorBitsSet(FFilterBitmap, number, -n);
  if (moved) {
    StandOnSteppedRecord(number, n == 1);
  } else {
    FPhysicalEOF = n > 0;
    FPhysicalBOF = n < 0;
  }
}

void TDataCursor::StandOnSteppedRecord(int32_t number, bool singleStepForward) {
  const bool jumped = number - FCurRecordNumber >= kNearRecords;
  FCurRecordNumber = number;
  FPhysicalBOF = FPhysicalEOF = false;
  if (singleStepForward && jumped)
    PrefetchRecordsAhead();
}

void TDataCursor::PrefetchRecordsAhead() {
  // Each read waits for the block table's slot, then for the buffer behind it. The record after next
  // starts with its slot and the next one, whose slot started a step ago, with its buffer: the waits
  // overlap this record's work instead of following it. A bit set changed since only wastes a load.
  const int32_t current = FCurRecordNumber;
  const auto nextSet = [this](int32_t after) {
    return after != 0 && FFilterSetSteps.NextBitsSet(FFilterBitmap, after, 1) ? after : 0;
  };
  if (FRecordsAhead[0] == current && current != 0) {
    FRecordsAhead[0] = FRecordsAhead[1];
  } else {
    FRecordsAhead[0] = nextSet(current);
  }
  FRecordsAhead[1] = nextSet(FRecordsAhead[0]);
  const TDataFile& file = FDataTable->DataFile();
  if (FRecordsAhead[0] != 0)
    file.PrefetchBlock(FRecordsAhead[0], static_cast<int32_t>(FRecordSize));
  if (FRecordsAhead[1] != 0)
    file.PrefetchBlockSlot(FRecordsAhead[1]);
}

bool TDataCursor::ReadRecord(int32_t recordNumber, int direction, uint8_t* into) {
  TDataFile& file = FDataTable->DataFile();
  if (recordNumber < 1 || recordNumber > file.IOBlocksUsed())
    return false;
  // A cached record is copied without taking its buffer; anything else is taken and given back.
  if (!file.CopyCachedBlock(recordNumber, true, direction, into, FRecordSize)) {
    TBuffer* buffer = nullptr;
    // A read that found the table changed dropped the cache first: ask again.
    for (int attempt = 0; attempt < 3 && !buffer; ++attempt)
      file.GetBuffer(this, 0, recordNumber, true, direction, buffer);
    if (!buffer)
      return false;
    const size_t size = std::min<size_t>(FRecordSize, static_cast<size_t>(buffer->Size()));
    std::memcpy(into, buffer->Buffer(), size);
    file.PutBuffer(buffer);
  }
  ++FRecordsRead;
  // A cached-updates table keeps the source table's record numbers in its records.
  if (into[record_layout::kStatus] == record_layout::kActive && !FCachedUpdates)
    PutInt32(into + record_layout::kNumber, recordNumber);
  return true;
}

void TDataCursor::HoldWrittenRecord(int32_t number) {
  // A cached-updates table keeps other record numbers in its records than a read would put there.
  if (FCachedUpdates || number < 1 || FCurrentRecord[record_layout::kStatus] != record_layout::kActive)
    return;
  // The writer gave the stored bytes with their record number in them, as a read of the slot gives.
  HoldRecord(FDataTable->DataFile(), number);
}

void TDataCursor::HoldRecord(const TDataFile& file, int32_t number) {
  FHeldRecordFile = &file;
  FHeldRecordNumber = number;
  FHeldRecordStamp = file.ContentStamp();
}

void TDataCursor::RefreshCurrentRecord(int direction) {
  const int32_t number = PhysicalRecordNumber();
  FRecordPending = false;
  const TDataFile* file = number == 0 ? nullptr : &FDataTable->DataFile();
  const bool held = file != nullptr && number == FHeldRecordNumber && FHeldRecordFile == file &&
                    FHeldRecordStamp == file->ContentStamp() && number <= file->IOBlocksUsed();
  if (!held) {
    if (file == nullptr || !ReadRecord(number, direction, FCurrentRecord.data())) {
      ForgetHeldRecord();
      std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
      return;
    }
    HoldRecord(*file, number);
  }
  CalculateFields(FCurrentRecord.data());
}

const uint8_t* TDataCursor::CurrentRecord() {
  if (FRemote)
    return FRemote->CurrentRecord().data();
  if (FRecordPending)
    TCursorReadBracket bracket(*this);
  return FCurrentRecord.data();
}

bool TDataCursor::CurrentRecordVisible() {
  const int32_t number = PhysicalRecordNumber();
  if (number == 0 || !RecordIsLive(FCurrentRecord.data()))
    return false;
  if (IsPhysicalNavigation())
    return true;
  if (RangeInEffect() && FKeys && FIndexPos != kTextIndexPos) {
    std::array<uint8_t, kMaxIndexKeySize> key; // GetKeyValues writes all KeySize bytes
    FKeys->GetKeyValues(FCurrentRecord.data(), key.data());
    if (CompareKeys(key.data(), FNavigator->BeginKey()) < 0 ||
        CompareKeys(key.data(), FNavigator->EndKey()) > 0)
      return false;
  }
  if (FFiltersInEffect && FFilters && FFilters->AnyActive())
    return FFilters->RecordPassesFilters(FCurrentRecord.data(), number);
  return true;
}

void TDataCursor::VerifyCurrentRecord(int direction) {
  if (IsBOF() && IsEOF())
    return;
  const bool forward = direction != kDirectionBackward;
  const int step = forward ? 1 : -1;
  auto atNearEdge = [&] { return forward ? IsEOF() : IsBOF(); };
  auto atFarEdge = [&] { return forward ? IsBOF() : IsEOF(); };
  while (!atNearEdge()) {
    if (CurrentRecordVisible())
      return;
    // A record the bit set still shows (changed or deleted since it was built) no longer counts.
    if (FFiltersInEffect)
      UpdateFilterBit(PhysicalRecordNumber(), false);
    MoveBy(step);
    RefreshCurrentRecord(forward ? kDirectionForward : kDirectionBackward);
  }
  // Nothing visible that way: the first visible record the other way stays current, with the edge
  // reached first still set.
  for (;;) {
    if (CurrentRecordVisible()) {
      if (IsPhysicalNavigation())
        (forward ? FPhysicalEOF : FPhysicalBOF) = true;
      else if (forward)
        FNavigator->SetEOF(true);
      else
        FNavigator->SetBOF(true);
      return;
    }
    if (atFarEdge())
      break;
    if (FFiltersInEffect)
      UpdateFilterBit(PhysicalRecordNumber(), false);
    MoveBy(-step);
    RefreshCurrentRecord(forward ? kDirectionBackward : kDirectionForward);
  }
  MakeEmpty();
}

bool TDataCursor::StandBeforePendingPhysicalSet() {
  if (!FPhysicalBitmapPending || !IsPhysicalNavigation())
    return false;
  // Before the first record no record is current: the next forward move builds the set and starts
  // from its first record.
  FOnSuccessorOfVanished = false;
  MakeEmpty();
  FCurRecordNumber = 0;
  FPhysicalEOF = TotalRecordCount() == 0;
  return true;
}

// ---- Public navigation ----

void TDataCursor::SetToBegin() {
  if (FRemote)
    return FRemote->SetToBegin();
  TCursorReadBracket bracket(*this);
  if (StandBeforePendingPhysicalSet())
    return;
  GoFirst();
  RefreshCurrentRecord(kDirectionForward);
  VerifyCurrentRecord(kDirectionForward);
  StepOffEdgeRecord(-1);
}

void TDataCursor::SetToEnd() {
  if (FRemote)
    return FRemote->SetToEnd();
  TCursorReadBracket bracket(*this);
  GoLast();
  RefreshCurrentRecord(kDirectionBackward);
  VerifyCurrentRecord(kDirectionBackward);
  StepOffEdgeRecord(1);
}

void TDataCursor::StepOffEdgeRecord(int32_t step) {
  // Standing clear of both edges, the cursor is on the first (last) visible record: the move and
  // check before found nothing visible ahead of it, so the step off it ends on its own crack, where
  // only the edge flag changes.
  if (!IsBOF() && !IsEOF()) {
    if (IsPhysicalNavigation())
      (step < 0 ? FPhysicalBOF : FPhysicalEOF) = true;
    else if (step < 0)
      FNavigator->SetBOF(true);
    else
      FNavigator->SetEOF(true);
    return;
  }
  // Stepping off the first (last) record leaves the cursor on its crack before (after) it: the record
  // it stands by is the one just read in this same bracket, unless the step found another.
  const int32_t standing = PhysicalRecordNumber();
  MoveBy(step);
  const int direction = step < 0 ? kDirectionBackward : kDirectionForward;
  if (standing == 0 || PhysicalRecordNumber() != standing)
    RefreshCurrentRecord(direction);
  VerifyCurrentRecord(direction);
}

uint16_t TDataCursor::TakeSteppedRecord(int direction, uint8_t* recordBuffer) {
  RefreshCurrentRecord(direction);
  VerifyCurrentRecord(direction);
  const bool forward = direction == kDirectionForward;
  if (forward ? IsEOF() : IsBOF()) {
    if (recordBuffer)
      std::memset(recordBuffer, 0, FRecordSize);
    return forward ? QORVAN_EOF : QORVAN_BOF;
  }
  if (recordBuffer)
    std::memcpy(recordBuffer, FCurrentRecord.data(), FRecordSize);
  return 0;
}

bool TDataCursor::WalksLiveRecordsOnly() const {
  // In physical order the filters speak through the set alone (see CurrentRecordVisible).
  return IsPhysicalNavigation() && !FPhysicalBitmapPending && !FOnSuccessorOfVanished;
}

bool TDataCursor::StepToNextLiveRecord(uint8_t* recordBuffer) {
  // An end or an empty set settles the edge: that is left to MoveBy.
  int32_t number = FCurRecordNumber;
  // A whole table's walk steps to the neighbouring bit: only a sparse set is worth its list.
  const bool sparse = int64_t{FFilterRecordCount} * 32 <= FFilterBitmap.GetBitCount();
  if (FFilterRecordCount <= 0 || !(sparse ? FFilterSetSteps.NextBitsSet(FFilterBitmap, number, 1)
                                          : FFilterBitmap.NextBitsSet(number, 1)))
    return false;
  StandOnSteppedRecord(number, true);
  FRecordPending = false;
  // The record read now is not the one held before, whatever the read leaves in the buffer.
  ForgetHeldRecord();
  const TDataFile& file = FDataTable->DataFile();
  if (!ReadRecord(number, kDirectionForward, FCurrentRecord.data()) || !RecordIsLive(FCurrentRecord.data()))
    return false;
  HoldRecord(file, number);
  CalculateFields(FCurrentRecord.data());
  if (recordBuffer)
    std::memcpy(recordBuffer, FCurrentRecord.data(), FRecordSize);
  return true;
}

uint16_t TDataCursor::GetNextRecord(uint8_t* recordBuffer) {
  if (FRemote)
    return FRemote->GetNextRecord(recordBuffer);
  TCursorReadBracket bracket(*this);
  if (IsBOF()) {
    GoFirst();
  } else if (WalksLiveRecordsOnly()) {
    // A step that stands on a live record is done; one that stands on a record gone since the set
    // was read, or found the end, goes the general way from where it stands.
    const int32_t from = FCurRecordNumber;
    if (StepToNextLiveRecord(recordBuffer))
      return 0;
    if (FCurRecordNumber == from)
      MoveBy(1);
  } else if (!FOnSuccessorOfVanished) {
    MoveBy(1);
  }
  FOnSuccessorOfVanished = false;
  return TakeSteppedRecord(kDirectionForward, recordBuffer);
}

uint16_t TDataCursor::GetPriorRecord(uint8_t* recordBuffer) {
  if (FRemote)
    return FRemote->GetPriorRecord(recordBuffer);
  TCursorReadBracket bracket(*this);
  if (IsEOF())
    GoLast();
  else
    MoveBy(-1);
  return TakeSteppedRecord(kDirectionBackward, recordBuffer);
}

uint16_t TDataCursor::GetFirstRecord(uint8_t* recordBuffer) {
  if (FRemote) {
    FRemote->SetToBegin();
    return FRemote->GetNextRecord(recordBuffer);
  }
  TCursorReadBracket bracket(*this);
  // SetToBegin leaves the cursor before the first visible record, where GetNextRecord starts again
  // from the first one: doing that start alone gives the same record and position.
  StandBeforePendingPhysicalSet();
  GoFirst();
  return TakeSteppedRecord(kDirectionForward, recordBuffer);
}

uint16_t TDataCursor::GetLastRecord(uint8_t* recordBuffer) {
  if (FRemote) {
    FRemote->SetToEnd();
    return FRemote->GetPriorRecord(recordBuffer);
  }
  TCursorReadBracket bracket(*this);
  GoLast();
  return TakeSteppedRecord(kDirectionBackward, recordBuffer);
}

bool TDataCursor::SetToRecordNumber(int32_t value) {
  if (FRemote) {
    FRemote->SetToRecordNumber(value);
    return RecordNumber() == value;
  }
  TCursorReadBracket bracket(*this);
  SetToSequenceNumber(value);
  RefreshCurrentRecord(kDirectionForward);
  VerifyCurrentRecord(kDirectionForward);
  return RecordNumber() == value;
}

void TDataCursor::SetCurrentRecord(int32_t recNumber) {
  // The caller's read lock for this positioning goes back on every way out.
  TAtExit unlock([this] { ReadUnlockTable(); });
  FRecordPending = false;
  ForgetHeldRecord();
  if (recNumber < 1 || recNumber > PhysicalRecordsUsed()) {
    std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
    return;
  }
  FCurRecordNumber = recNumber;
  if (!ReadRecord(recNumber, kDirectionNone, FCurrentRecord.data()) &&
      !ReadRecord(recNumber, kDirectionNone, FCurrentRecord.data()))
    std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
  else
    CalculateFields(FCurrentRecord.data());
  FPhysicalBOF = FPhysicalEOF = false;
  if (FNavigator) {
    FNavigator->SetBOF(false);
    FNavigator->SetEOF(false);
  }
}

// ---- Bookmarks ----

void TDataCursor::GetBookmark(uint8_t* bookmarkBuffer) const {
  if (FRemote) {
    std::memset(bookmarkBuffer, 0, BookmarkSize());
    std::memcpy(bookmarkBuffer, FRemote->Bookmark().data(),
                std::min<size_t>(BookmarkSize(), FRemote->Bookmark().size()));
    return;
  }
  if (IsPhysicalNavigation()) {
    PutInt32(bookmarkBuffer, FCurRecordNumber);
    return;
  }
  ReadNavigatorPosition();
  const uint8_t* key = GetCurrentKey();
  if (key)
    std::memcpy(bookmarkBuffer, key, FKeySize);
  else
    std::memset(bookmarkBuffer, 0, FKeySize);
}

void TDataCursor::ClearBookmark(uint8_t* bookmarkBuffer) const {
  std::memset(bookmarkBuffer, 0, BookmarkSize());
}

bool TDataCursor::SetToBookmark(const uint8_t* bookmarkBuffer, bool nearSet, bool suppressChangeDetection) {
  if (FRemote)
    return FRemote->SetToBookmark(bookmarkBuffer, nearSet, suppressChangeDetection);
  std::optional<TCursorReadBracket> bracket;
  if (!suppressChangeDetection)
    bracket.emplace(*this);
  const uint16_t size = BookmarkSize();
  if (IsPhysicalNavigation()) {
    const int32_t number = GetInt32(bookmarkBuffer);
    if (number == 0)
      return nearSet;
    SetToPhysicalRecord(number);
  } else {
    SetToKey(bookmarkBuffer, true, nearSet);
  }
  RefreshCurrentRecord(kDirectionForward);
  VerifyCurrentRecord(kDirectionForward);
  if (nearSet)
    return true;
  std::vector<uint8_t> now(size);
  GetBookmark(now.data());
  return !(IsBOF() && IsEOF()) && std::memcmp(now.data(), bookmarkBuffer, size) == 0;
}

int TDataCursor::CompareBookmarks(const uint8_t* first, const uint8_t* second) const {
  if (!IsPhysicalNavigation())
    return CompareKeys(first, second, FKeySize);
  const int32_t a = GetInt32(first);
  const int32_t b = GetInt32(second);
  return (a > b) - (a < b);
}

// ---- Read-ahead ----

int32_t TDataCursor::ReadOnFromLastRead(int32_t current, int32_t count, int32_t allowance) {
  // A walk whose every miss comes where its last read ended, or a little past it, goes through the
  // file in order whatever its set names now (a join reading the records of one outer row after
  // another's): such a miss reads on past the set, twice as far as the last one did up to one
  // transfer's worth, so a stretch of the file the cache lost costs a read per transfer instead of
  // one per outer row. Growing no further keeps the cache's other blocks: each read then takes the
  // place of the one before it, which the walk has passed. A walk that jumps about reads only its
  // set. The storage asks again with a larger allowance for one miss: the read before that miss is
  // the one compared.
  if (current != FLastRead.From)
    FReadBefore = FLastRead;
  const int32_t tolerance = std::max(FReadBefore.Records, kReadOnTolerance);
  const bool inOrder = FReadBefore.Records > 0 && current > FReadBefore.From &&
                       current - FReadBefore.From <= FReadBefore.Records + tolerance;
  if (inOrder) {
    const int32_t most = std::max(1, kReadOnBytes / std::max<int32_t>(1, RecordSize()));
    const int64_t further = std::min<int64_t>({allowance, most, int64_t{2} * FReadBefore.Records});
    count = std::max(count, static_cast<int32_t>(further));
  }
  FLastRead = {current, count};
  return count;
}

int32_t TDataCursor::SetRecordsAhead(const TDataBitmap& set, int32_t current, bool forward,
                                     int32_t allowance) {
  // The blocks from the current record's on that hold the records ahead in the set, until a run of
  // more than maxGap records outside it: walked from set bit to set bit, so a sparse set costs its
  // members, not the table. The read starts at the current record and takes `count` adjacent blocks,
  // so the answer spans blocks, the current one included: counting only the records ahead left the
  // last record of a run for a read of its own.
  const int32_t maxGap = allowance / 4 + 1;
  int32_t number = current;
  if (!forward && number - 1 > set.GetBitCount())
    return 1;
  int32_t count = 1;
  for (;;) {
    int32_t next = number;
    if (!(forward ? set.NextBitSet(next) : set.PriorBitSet(next)))
      break;
    if ((forward ? next - number : number - next) - 1 > maxGap)
      break;
    const int32_t span = (forward ? next - current : current - next) + 1;
    if (span > allowance)
      return allowance;
    count = span;
    number = next;
  }
  return count;
}

int32_t TDataCursor::ReadAheadRecords(int32_t allowance, int direction) {
  int32_t count = 0;
  const bool forward = direction != kDirectionBackward;
  if (!FListedAhead.empty()) {
    count = ListedRecordsAhead(allowance);
  } else if (FScanningRecords) {
    count =
        FScanCandidates != nullptr ? SetRecordsAhead(*FScanCandidates, FScanAt, true, allowance) : allowance;
  } else if (!IsPhysicalNavigation() && FNavigator) {
    const TPage& page = FNavigator->HeldPage();
    const int position = FNavigator->CurKeyCounter();
    count = TIndexNavigator::CountAdjacentRecords(page, allowance, position, forward);
    // Records that lie in the file in the index's order (a result stored sorted) adjoin up to the held
    // page's last entry: the walk then reads on past the page as a walk in file order does.
    if (forward && count > 0 && count == page.NumberOfKeys() - position + 1)
      count = ReadOnFromLastRead(page.GetRecordNumber(position), count, allowance);
  } else if (IsPhysicalNavigation() && allowance > 0) {
    const int32_t current = std::max(FCurRecordNumber, 0);
    count = SetRecordsAhead(FFilterBitmap, current, forward, allowance);
    if (forward)
      count = ReadOnFromLastRead(current, count, allowance);
  }
  const int32_t answer = std::max(count, FReadAheadRecords);
  ++FTotalReadAheads;
  FTotalSizeReadAheads += answer;
  return answer;
}

} // namespace qorvan
