/*
 * Keeps record numbers in a hash table where each value has one possible slot, so a clash
 * overwrites. Find and Remember first call Follow, which empties the slots when the index or its
 * stamp differs; Forget works on whatever is held.
 */
#include "engine/tables/keyed_record_memo.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace qorvan {

TKeyedRecordMemo::TSlot* TKeyedRecordMemo::SlotOf(std::span<const uint8_t> value) {
  if (FSlots.empty() || value.empty() || value.size() > kMaxValueBytes)
    return nullptr;
  const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
  return &FSlots[std::hash<std::string_view>{}(bytes) % FSlots.size()];
}

void TKeyedRecordMemo::Follow(const TIndexFile* index, int32_t indexStamp) {
  if (index == FIndex && indexStamp == FIndexStamp)
    return;
  std::fill(FSlots.begin(), FSlots.end(), TSlot{});
  FIndex = index;
  FIndexStamp = indexStamp;
}

int32_t TKeyedRecordMemo::Find(const TIndexFile* index, int32_t indexStamp, std::span<const uint8_t> value) {
  Follow(index, indexStamp);
  const TSlot* slot = SlotOf(value);
  // Different values can share a slot, so size and bytes must both match; Record 0 marks a slot
  // with nothing to give.
  if (slot == nullptr || slot->Record == 0 || slot->Size != value.size() ||
      std::memcmp(slot->Value.data(), value.data(), value.size()) != 0)
    return 0;
  return slot->Record;
}

void TKeyedRecordMemo::Remember(const TIndexFile* index, int32_t indexStamp, std::span<const uint8_t> value,
                                int32_t record) {
  Follow(index, indexStamp);
  if (value.empty() || value.size() > kMaxValueBytes || record <= 0)
    return;
  // The first call makes 64 slots and the 65th doubles them, repeated values counting too. Old
  // entries are dropped because a value's slot depends on the slot count.
  if (FSlots.size() < kSlots && ++FRemembered > FSlots.size()) {
    FSlots.assign(FSlots.empty() ? kFirstSlots : FSlots.size() * 2, TSlot{});
    FRemembered = 1;
  }
  TSlot& slot = *SlotOf(value);
  slot.Record = record;
  slot.Size = static_cast<uint8_t>(value.size());
  std::copy(value.begin(), value.end(), slot.Value.begin());
}

void TKeyedRecordMemo::Forget(std::span<const uint8_t> value) {
  // Another value that has since taken the slot stays.
  if (TSlot* slot = SlotOf(value); slot != nullptr && slot->Size == value.size() &&
                                   std::memcmp(slot->Value.data(), value.data(), value.size()) == 0)
    slot->Record = 0;
}

} // namespace qorvan
