#include "engine/sql/result_row_set.h"

#include <algorithm>
#include <cstring>
#include <endian.h>
#include <limits>

namespace qorvan {

namespace {

constexpr size_t kFirstSlotCount = 16;

thread_local uint64_t keysHashed = 0;
thread_local uint64_t slotGrowths = 0;

uint64_t Mix(uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  return value;
}

// The bytes of a key of up to 8 bytes as one word, byte i in bits 8i: fixed-size loads (two that
// may overlap, or single bytes) rather than a copy of variable length.
uint64_t ShortWord(std::string_view key) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
  const size_t size = key.size();
  if (size >= 4) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, bytes, sizeof low);
    std::memcpy(&high, bytes + size - 4, sizeof high);
    return uint64_t{le32toh(low)} | uint64_t{le32toh(high)} << (8 * (size - 4));
  }
  uint64_t word = 0;
  for (size_t i = 0; i < size; ++i)
    word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}

// The slot count a set grows to from `current` slots.
size_t GrownSlotCount(size_t current) {
  return current == 0 ? kFirstSlotCount : current * 2;
}

// Doubles an open-addressing table (the first growth makes kFirstSlotCount slots) and puts every
// entry again from its home slot, the next free one after it where that is taken.
template <typename TSlot, typename IsFree, typename HomeOf>
void GrowSlots(TSlotArray<TSlot>& slots, IsFree isFree, HomeOf homeOf) {
  ++slotGrowths;
  TSlotArray<TSlot> old(GrownSlotCount(slots.size()));
  slots.swap(old);
  const size_t mask = slots.size() - 1;
  for (const TSlot& entry : old) {
    if (isFree(entry))
      continue;
    size_t slot = homeOf(entry) & mask;
    while (!isFree(slots[slot]))
      slot = (slot + 1) & mask;
    slots[slot] = entry;
  }
}

} // namespace

TResultRowSet::TResultRowSet(size_t recordSize, bool keepRows, size_t memoryBudget)
    : FRecordSize(recordSize), FKeepRows(keepRows), FMemoryBudget(memoryBudget) {
}

uint64_t TResultRowSet::HashBytes(std::string_view key) {
  uint64_t hash = key.size() * 0x9e3779b97f4a7c15ULL;
  // A key of one word (one row column often is) takes a single mix: the length term keeps a key and
  // the same key with zero bytes more apart, and the mix is a bijection of the word.
  if (key.size() <= 8)
    return Mix(hash ^ ShortWord(key));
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

uint64_t TResultRowSet::InlineWord(std::string_view key) {
  return ShortWord(key);
}

bool TResultRowSet::SameKey(const TSlot& slot, std::string_view key, uint64_t word) const {
  if ((slot.Tag & kExternalKey) == 0)
    return ((slot.Tag >> kNumberBits) & 0xF) == key.size() && slot.Key == word;
  uint32_t length = 0;
  std::memcpy(&length, FKeys.data() + slot.Key, sizeof(length));
  return length == key.size() &&
         std::memcmp(FKeys.data() + slot.Key + sizeof(length), key.data(), length) == 0;
}

size_t TResultRowSet::SlotOf(std::string_view key, uint32_t hash) const {
  const size_t mask = FSlots.size() - 1;
  // A key kept in its slot is compared as the one word it is kept as.
  const uint64_t word = key.size() <= kInlineKey ? InlineWord(key) : 0;
  size_t slot = hash & mask;
  while (FSlots[slot].Tag != 0) {
    if (FSlots[slot].Hash == hash && SameKey(FSlots[slot], key, word))
      return slot;
    slot = (slot + 1) & mask;
  }
  return slot;
}

uint32_t TResultRowSet::HashOf(std::string_view key) const {
  ++keysHashed;
  return static_cast<uint32_t>(HashBytes(key));
}

uint64_t TResultRowSet::KeysHashedOnThisThread() {
  return keysHashed;
}

uint64_t TResultRowSet::SlotGrowthsOnThisThread() {
  return slotGrowths;
}

int64_t TResultRowSet::Find(std::string_view key, TProbe& probe) const {
  probe = TProbe{};
  // An empty set answers without hashing; the Add that follows hashes the key then.
  if (FSlots.empty())
    return -1;
  return Find(key, HashOf(key), probe);
}

int64_t TResultRowSet::Find(std::string_view key, uint32_t hash, TProbe& probe) const {
  probe = TProbe{};
  probe.Hash = hash;
  probe.Hashed = true;
  if (FSlots.empty())
    return -1;
  probe.Slot = SlotOf(key, hash);
  probe.Found = true;
  const TSlot& slot = FSlots[probe.Slot];
  return slot.Tag == 0 ? -1 : static_cast<int64_t>(slot.Tag & kNumberMask) - 1;
}

void TResultRowSet::Prefetch(uint32_t hash) const {
  if (!FSlots.empty())
    __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)]);
}

void TResultRowSet::Grow() {
  GrowSlots(
      FSlots, [](const TSlot& slot) { return slot.Tag == 0; }, [](const TSlot& slot) { return slot.Hash; });
}

int64_t TResultRowSet::Add(std::string_view key, const uint8_t* row, const TProbe* probe) {
  const bool grow = (FCount + 1) * 2 > FSlots.size();
  const size_t slotCount = grow ? GrownSlotCount(FSlots.size()) : FSlots.size();
  const bool external = key.size() > kInlineKey;
  const size_t keyBytes = FKeys.size() + (external ? sizeof(uint32_t) + key.size() : 0);
  const size_t used = slotCount * sizeof(TSlot) + keyBytes + (FKeepRows ? FRows.size() + FRecordSize : 0);
  // The home slot comes from the stored 32 bits of the hash, so the slots may not outgrow them.
  if (used > FMemoryBudget || key.size() > std::numeric_limits<uint32_t>::max() ||
      FCount + 1 >= kNumberMask || slotCount > (size_t{1} << 32))
    return -1;
  if (grow)
    Grow();
  // The probe's slot holds while the slots stay as the Find saw them; its hash holds in any case.
  const bool probed = probe != nullptr && probe->Found && !grow;
  const uint32_t hash = probe != nullptr && probe->Hashed ? probe->Hash : HashOf(key);
  TSlot& slot = FSlots[probed ? probe->Slot : SlotOf(key, hash)];
  slot.Hash = hash;
  slot.Key = 0;
  uint32_t tag = static_cast<uint32_t>(FCount + 1);
  if (external) {
    slot.Key = FKeys.size();
    const uint32_t length = static_cast<uint32_t>(key.size());
    FKeys.append(reinterpret_cast<const char*>(&length), sizeof(length));
    FKeys.append(key);
    tag |= kExternalKey;
  } else {
    slot.Key = InlineWord(key);
    tag |= static_cast<uint32_t>(key.size()) << kNumberBits;
  }
  if (FKeepRows)
    FRows.insert(FRows.end(), row, row + FRecordSize);
  slot.Tag = tag;
  return static_cast<int64_t>(FCount++);
}

void TResultRowSet::Clear() {
  FSlots = {};
  FKeys = {};
  FRows = {};
  FCount = 0;
}

namespace {

// The slots a fill of `count` entries grew to (Add keeps them at most half full), none for none.
size_t SlotsForCount(size_t count) {
  if (count == 0)
    return 0;
  size_t slots = kFirstSlotCount;
  while (count * 2 > slots)
    slots *= 2;
  return slots;
}

// Empties `slots` for a fill like the last one, of `count` entries.
template <typename TSlot> void ResetSlots(TSlotArray<TSlot>& slots, size_t count) {
  const size_t needed = SlotsForCount(count);
  if (slots.size() > needed)
    TSlotArray<TSlot>(needed).swap(slots);
  else
    std::fill(slots.begin(), slots.end(), TSlot{});
}

} // namespace

void TResultRowSet::Reset() {
  ResetSlots(FSlots, FCount);
  FKeys.clear();
  FRows.clear();
  FCount = 0;
}

void TDigestSet::Reset() {
  ResetSlots(FSlots, FCount - (FHasZero ? 1 : 0));
  FCount = 0;
  FHasZero = false;
}

TDigestSet::TSlot TDigestSet::SlotValue(const TMD5Digest& digest) {
  TSlot value;
  std::memcpy(&value.Low, digest.data(), sizeof value.Low);
  std::memcpy(&value.High, digest.data() + sizeof value.Low, sizeof value.High);
  return value;
}

size_t TDigestSet::SlotOf(const TSlot& value) const {
  const size_t mask = FSlots.size() - 1;
  size_t slot = value.Low & mask;
  while (FSlots[slot].Low != 0 || FSlots[slot].High != 0) {
    if (FSlots[slot].Low == value.Low && FSlots[slot].High == value.High)
      return slot;
    slot = (slot + 1) & mask;
  }
  return slot;
}

bool TDigestSet::Find(const TMD5Digest& digest, TProbe& probe) const {
  probe = TProbe{};
  const TSlot value = SlotValue(digest);
  if (value.Low == 0 && value.High == 0)
    return FHasZero;
  if (FSlots.empty())
    return false;
  probe.Slot = SlotOf(value);
  probe.Found = true;
  return FSlots[probe.Slot].Low != 0 || FSlots[probe.Slot].High != 0;
}

void TDigestSet::Prefetch(const TMD5Digest& digest) const {
  if (!FSlots.empty())
    __builtin_prefetch(&FSlots[SlotValue(digest).Low & (FSlots.size() - 1)]);
}

void TDigestSet::Grow() {
  GrowSlots(
      FSlots, [](const TSlot& slot) { return slot.Low == 0 && slot.High == 0; },
      [](const TSlot& slot) { return slot.Low; });
}

bool TDigestSet::Add(const TMD5Digest& digest, const TProbe* probe) {
  const TSlot value = SlotValue(digest);
  // The all-zero digest has no slot; it counts against nothing but the entry count.
  const bool zero = value.Low == 0 && value.High == 0;
  const size_t kept = FCount - (FHasZero ? 1 : 0) + (zero ? 0 : 1);
  const bool grow = kept * 2 > FSlots.size();
  const size_t slotCount = grow ? GrownSlotCount(FSlots.size()) : FSlots.size();
  if (slotCount * sizeof(TSlot) > FMemoryBudget)
    return false;
  ++FCount;
  if (zero) {
    FHasZero = true;
    return true;
  }
  if (grow)
    Grow();
  const bool probed = probe != nullptr && probe->Found && !grow;
  FSlots[probed ? probe->Slot : SlotOf(value)] = value;
  return true;
}

} // namespace qorvan
