// Key positioning and the key range of a cursor, over its index navigator; physical positioning.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_table.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// Positions a cursor in one of two ways: by key or sequence number through FNavigator, or in
// physical order through FFilterBitmap, where a set bit is a record the cursor may stand on.
// Active filter keys are asked before either in SetToKey and SetToSequenceNumber. Physical moves
// change FCurRecordNumber together with the two edge flags, and MakeEmpty takes over when nothing
// can be stood on. The range calls go to the navigator, with the total record count where it needs
// one.
bool TDataCursor::SetToKey(const uint8_t* key, bool nearest, bool restoreFlags) {
  FOnSuccessorOfVanished = false;
  if (!FilterKeysForMoves())
    return FNavigator->SetToKey(key, nearest, restoreFlags);
  return SetToFilterKey(key, nearest, restoreFlags);
}

bool TDataCursor::SetToExactKey(const uint8_t* key) {
  return FNavigator->SetToExactKey(key);
}

bool TDataCursor::SetToKeyCounted(const uint8_t* key) {
  return FNavigator->SetToKeyCounted(key);
}

void TDataCursor::SetToSequenceNumber(int32_t value) {
  FOnSuccessorOfVanished = false;
  if (ActiveFilterKeys())
    return SetToFilterKeySequence(value);
  if (!IsPhysicalNavigation())
    return FNavigator->SetToSequenceNumber(value);
  if (RecordCount() == 0)
    return MakeEmpty();
  FPhysicalBOF = FPhysicalEOF = false;
  // Counting starts from 0, so value 3 lands on the third set bit, which may be record 7. A value
  // below 1 or past the last set bit raises only the end flag and leaves FCurRecordNumber as it
  // was.
  int32_t number = 0;
  if (value >= 1 && FFilterBitmap.NextBitsSet(number, value))
    FCurRecordNumber = number;
  else
    FPhysicalEOF = true;
}

bool TDataCursor::StandOnWrittenPhysicalRecord(int32_t number) {
  // The record is known to be live: it needs no live-record set to stand on, nor a search of the set
  // that the write just marked it in.
  if (!IsPhysicalNavigation() || number < 1 || number > PhysicalRecordsUsed() ||
      !(FPhysicalBitmapPending || (number <= FFilterBitmap.GetBitCount() && FFilterBitmap.BitSet(number))))
    return false;
  FOnSuccessorOfVanished = false;
  FCurRecordNumber = number;
  FPhysicalBOF = FPhysicalEOF = false;
  return true;
}

void TDataCursor::SetToWrittenPhysicalRecord(int32_t number) {
  if (!StandOnWrittenPhysicalRecord(number))
    SetToPhysicalRecord(number);
}

// The record is read into recordBuffer before it is judged, so the buffer may be overwritten even
// when the result is false.
bool TDataCursor::StandOnLiveRecord(int32_t number, uint8_t* recordBuffer) {
  CheckLocal();
  TCursorReadBracket bracket(*this);
  if (!IsPhysicalNavigation() || number < 1 || number > PhysicalRecordsUsed() ||
      !ReadRecord(number, kDirectionNone, recordBuffer) || !RecordIsLive(recordBuffer))
    return false;
  SetToWrittenPhysicalRecord(number);
  // The fallback inside SetToWrittenPhysicalRecord may settle on a neighbour, so the number
  // reached is compared with the one asked for.
  if (PhysicalRecordNumber() != number || IsBOF() || IsEOF())
    return false;
  RefreshCurrentRecord(kDirectionNone);
  std::memcpy(recordBuffer, FCurrentRecord.data(), FRecordSize);
  return true;
}

void TDataCursor::SetToPhysicalRecord(int32_t value) {
  FOnSuccessorOfVanished = false;
  if (!IsPhysicalNavigation() || value == 0)
    return;
  const int32_t used = PhysicalRecordsUsed();
  if (used == 0 || RecordCount() == 0)
    return MakeEmpty();
  FPhysicalBOF = FPhysicalEOF = false;
  value = std::clamp(value, 1, used);
  // The search starts one below value so that value itself can be found. With bits 3 and 9 set,
  // value 5 gives 9; with only bit 3 set, the backward search gives 3.
  int32_t number = value - 1;
  if (FFilterBitmap.NextBitSet(number)) {
    FCurRecordNumber = number;
    return;
  }
  number = value;
  if (FFilterBitmap.PriorBitSet(number))
    FCurRecordNumber = number;
  else
    MakeEmpty();
}

void TDataCursor::SetBeginKey(const uint8_t* key) {
  FNavigator->SetBeginKey(key);
}

void TDataCursor::SetEndKey(const uint8_t* key) {
  FNavigator->SetEndKey(key);
}

void TDataCursor::ActivateRange() {
  FNavigator->ActivateRange();
}

void TDataCursor::ClearRange() {
  if (FNavigator)
    FNavigator->ClearRange(TotalRecordCount());
}

void TDataCursor::CalcRangeSequenceNumbers() {
  FNavigator->CalcRangeSequenceNumbers(TotalRecordCount());
}

} // namespace qorvan
