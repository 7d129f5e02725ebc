// Navigation through the sorted key list that the filters may build for the selected index: the cursor
// stands on a slot of the list and positions on its key in the tree, counting its sequence number. Moves
// made by the navigator before the list was read leave it on a key of the list whose slot the first
// step through the list looks up.

#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <utility>

namespace qorvan {

const std::vector<std::vector<uint8_t>>* TDataCursor::FilterKeysOfIndex() const {
  if (!FFilters || !FNavigator || !FKeys)
    return nullptr;
  return FFilters->FilterKeys(FIndexPos);
}

namespace {

// While the filters' key list is unread and at least one index entry in this many passes the filters,
// the navigator serves the list's moves itself: a step from one passing key to the next then walks
// about a leaf of entries, where reading the list reads every passing record first.
constexpr int64_t kEntriesWalkedPerPassingRecord = 256;

} // namespace

const std::vector<std::vector<uint8_t>>* TDataCursor::FilterKeysOfIndexForMoves() {
  const int64_t passing = FFilterRecordCount;
  if (FFilters && FNavigator && FKeys && FFilters->FilterKeysUnread(FIndexPos) && passing > 0 &&
      passing * kEntriesWalkedPerPassingRecord >= static_cast<int64_t>(PhysicalRecordsUsed())) {
    // The navigator shows only entries the filters' set passes, in the list's order: it lands on the
    // keys the list would, each a key of the list whose slot is looked up once the list is read.
    FFilterKeySlotUnknown = true;
    return nullptr;
  }
  return FilterKeysOfIndex();
}

bool TDataCursor::PositionOnFilterKey(int32_t slot) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  FFilterKeySlotUnknown = false;
  if (slot < 0 || static_cast<size_t>(slot) >= keys.size() || keys[slot].size() < FKeySize ||
      !FNavigator->SetToKeyCounted(keys[slot].data())) {
    MakeEmpty();
    FFilterKeyPos = 0;
    return false;
  }
  FFilterKeyPos = slot;
  return true;
}

int32_t TDataCursor::LowerBoundFilterKey(const std::vector<std::vector<uint8_t>>& keys,
                                         const uint8_t* key) const {
  const auto at = std::lower_bound(keys.begin(), keys.end(), key,
                                   [this](const std::vector<uint8_t>& k, const uint8_t* wanted) {
                                     return CompareKeys(k.data(), wanted, FKeySize) < 0;
                                   });
  return static_cast<int32_t>(at - keys.begin());
}

void TDataCursor::MoveByFilterKeys(int32_t n) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  if (keys.empty())
    return MakeEmpty();
  if (std::exchange(FFilterKeySlotUnknown, false)) {
    // A key the list no longer holds (its record changed since) lies between two slots: a step forward
    // goes to the upper one, a step back to the lower one.
    const uint8_t* current = FNavigator->GetCurrentKey();
    const int32_t at = current == nullptr ? 0 : LowerBoundFilterKey(keys, current);
    const bool listed = current != nullptr && static_cast<size_t>(at) < keys.size() &&
                        CompareKeys(keys[at].data(), current, FKeySize) == 0;
    FFilterKeyPos = listed || n < 0 ? at : at - 1;
  }
  int64_t slot = static_cast<int64_t>(FFilterKeyPos) + n;
  const bool bof = slot < 0;
  const bool eof = slot >= static_cast<int64_t>(keys.size());
  slot = std::clamp<int64_t>(slot, 0, static_cast<int64_t>(keys.size()) - 1);
  if (!PositionOnFilterKey(static_cast<int32_t>(slot)))
    return;
  FNavigator->SetBOF(bof);
  FNavigator->SetEOF(eof);
}

bool TDataCursor::SetToFilterKey(const uint8_t* key, bool nearest, bool restoreFlags) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  if (keys.empty()) {
    MakeEmpty();
    return false;
  }
  const bool wasBOF = IsBOF();
  const bool wasEOF = IsEOF();
  const int32_t slot = LowerBoundFilterKey(keys, key);
  const bool found =
      static_cast<size_t>(slot) < keys.size() && CompareKeys(keys[slot].data(), key, FKeySize) == 0;
  if (!found && !nearest)
    return false;
  const bool beyond = static_cast<size_t>(slot) >= keys.size();
  if (!PositionOnFilterKey(beyond ? static_cast<int32_t>(keys.size()) - 1 : slot))
    return false;
  FNavigator->SetEOF(beyond);
  if (restoreFlags) {
    if (wasBOF) {
      MoveBy(-1);
      if (!IsBOF())
        MoveBy(1);
    } else {
      FNavigator->SetBOF(false);
    }
    if (wasEOF) {
      MoveBy(1);
      if (!IsEOF())
        MoveBy(-1);
    } else {
      FNavigator->SetEOF(false);
    }
  }
  return found;
}

void TDataCursor::SetToFilterKeySequence(int32_t value) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(keys.size()) - 1;
  if (high < 0)
    return MakeEmpty();
  // Binary search by the sequence number each probe's key has in the index; without an equal one the
  // cursor stays on the last probe.
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    if (!PositionOnFilterKey(middle))
      return;
    const int32_t sequence = FNavigator->SequenceNumber();
    if (sequence == value)
      return;
    if (sequence < value)
      low = middle + 1;
    else
      high = middle - 1;
  }
}

} // namespace qorvan
