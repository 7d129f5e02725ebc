#include "engine/sql/result_row_set.h"

#include <cstring>
#include <limits>

namespace qorvan {

namespace {

constexpr size_t kFirstSlotCount = 16;

uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  return value;
}

} // namespace

TResultRowSet::TResultRowSet(size_t recordSize, bool keepRows, size_t memoryBudget)
    : FRecordSize(recordSize), FKeepRows(keepRows), FMemoryBudget(memoryBudget) {
}

uint64_t TResultRowSet::HashOf(std::string_view key) {
  uint64_t hash = key.size() * 0x9e3779b97f4a7c15ULL;
  size_t position = 0;
  for (; position + 8 <= key.size(); position += 8) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + position, 8);
    hash = Mix(hash ^ word);
  }
  if (position < key.size()) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + position, key.size() - position);
    hash = Mix(hash ^ word ^ 0x5bd1e995ULL);
  }
  return Mix(hash);
}

namespace {

uint64_t SlotValue(uint64_t hash, size_t entry) {
  return (hash & 0xffffffff00000000ULL) | static_cast<uint64_t>(entry + 1);
}

} // namespace

size_t TResultRowSet::SlotOf(std::string_view key, uint64_t hash) const {
  const size_t mask = FSlots.size() - 1;
  const uint64_t tag = hash & 0xffffffff00000000ULL;
  size_t slot = static_cast<size_t>(hash) & mask;
  while (FSlots[slot] != 0) {
    if ((FSlots[slot] & 0xffffffff00000000ULL) == tag) {
      const TEntry& entry = FEntries[static_cast<uint32_t>(FSlots[slot]) - 1];
      if (entry.Hash == hash && KeyOf(entry) == key)
        return slot;
    }
    slot = (slot + 1) & mask;
  }
  return slot;
}

int64_t TResultRowSet::Find(std::string_view key) const {
  if (FSlots.empty())
    return -1;
  const uint64_t value = FSlots[SlotOf(key, HashOf(key))];
  return value == 0 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(value)) - 1;
}

void TResultRowSet::Grow() {
  std::vector<uint64_t> slots(FSlots.empty() ? kFirstSlotCount : FSlots.size() * 2, 0);
  FSlots.swap(slots);
  const size_t mask = FSlots.size() - 1;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    size_t slot = static_cast<size_t>(FEntries[i].Hash) & mask;
    while (FSlots[slot] != 0)
      slot = (slot + 1) & mask;
    FSlots[slot] = SlotValue(FEntries[i].Hash, i);
  }
}

int64_t TResultRowSet::Add(std::string_view key, const uint8_t* row) {
  const bool grow = (FEntries.size() + 1) * 2 > FSlots.size();
  const size_t slotBytes = grow ? (FSlots.empty() ? kFirstSlotCount : FSlots.size() * 2) * sizeof(uint64_t)
                                : FSlots.size() * sizeof(uint64_t);
  const size_t used = slotBytes + (FEntries.size() + 1) * sizeof(TEntry) + FKeys.size() + key.size() +
                      (FKeepRows ? FRows.size() + FRecordSize : 0);
  if (used > FMemoryBudget || FEntries.size() >= std::numeric_limits<uint32_t>::max() - 1)
    return -1;
  if (grow)
    Grow();
  const uint64_t hash = HashOf(key);
  const size_t slot = SlotOf(key, hash);
  FEntries.push_back({hash, FKeys.size(), key.size()});
  FKeys.append(key);
  FSlots[slot] = SlotValue(hash, FEntries.size() - 1);
  if (FKeepRows)
    FRows.insert(FRows.end(), row, row + FRecordSize);
  return static_cast<int64_t>(FEntries.size()) - 1;
}

void TResultRowSet::Clear() {
  FSlots = {};
  FEntries = {};
  FKeys = {};
  FRows = {};
}

} // namespace qorvan
