// Navigation through the sorted key list that the filters may build for the selected index: the cursor
// stands on a slot of the list and positions on its key in the tree, counting its sequence number.

#include "engine/tables/data_cursor.h"

#include <algorithm>

namespace qorvan {

const std::vector<std::vector<uint8_t>>* TDataCursor::FilterKeysOfIndex() const {
  if (!FFilters || !FNavigator || !FKeys)
    return nullptr;
  return FFilters->FilterKeys(FIndexPos);
}

bool TDataCursor::PositionOnFilterKey(int32_t slot) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  if (slot < 0 || static_cast<size_t>(slot) >= keys.size() || keys[slot].size() < FKeySize ||
      !FNavigator->SetToKeyCounted(keys[slot].data())) {
    MakeEmpty();
    FFilterKeyPos = 0;
    return false;
  }
  FFilterKeyPos = slot;
  return true;
}

void TDataCursor::MoveByFilterKeys(int32_t n) {
  const std::vector<std::vector<uint8_t>>& keys = *ActiveFilterKeys();
  if (keys.empty())
    return MakeEmpty();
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
  const auto at = std::lower_bound(keys.begin(), keys.end(), key,
                                   [this](const std::vector<uint8_t>& k, const uint8_t* wanted) {
                                     return CompareKeys(k.data(), wanted, FKeySize) < 0;
                                   });
  const int32_t slot = static_cast<int32_t>(at - keys.begin());
  const bool found = at != keys.end() && CompareKeys(at->data(), key, FKeySize) == 0;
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
