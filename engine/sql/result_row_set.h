#pragma once

// The rows of a canned result that are still being built, held in memory by a key: the bytes a
// DISTINCT or merged row is hashed over, its record hash, or the equality key of a group. It spares
// the result table a search of its index for every candidate row and a rewrite for every row folded
// into a group; the rows still reach the result table, once each, in the order they were first
// added. The set keeps within a memory budget: Add refuses a key that would pass it, and the caller
// carries on through the result table's index. Not thread-safe; owned by the query building the result.

#include "engine/runtime/md5.h"
#include "engine/sql/slot_array.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

class TResultRowSet {
public:
  // Rows of `recordSize` bytes are kept when `keepRows` (groups); a set of keys only otherwise.
  TResultRowSet(size_t recordSize, bool keepRows, size_t memoryBudget);

  // Where a Find left off: the key's hash and the slot it would go in. Valid for an Add of the same
  // key while nothing else is added in between (the set spares that Add a second walk, and a hash of
  // the key as long as it has one).
  struct TProbe {
    uint32_t Hash = 0;
    size_t Slot = 0;
    bool Hashed = false;
    bool Found = false;
  };

  // The index of the entry added under `key`, or -1.
  int64_t Find(std::string_view key) const {
    TProbe probe;
    return Find(key, probe);
  }
  int64_t Find(std::string_view key, TProbe& probe) const;
  // The same, for a key whose HashOf the caller kept.
  int64_t Find(std::string_view key, uint32_t hash, TProbe& probe) const;
  // The hash a look-up of `key` starts from: a caller that takes it early (for Prefetch) hands it
  // to Find instead of having the key hashed again.
  uint32_t HashOf(std::string_view key) const;
  // Starts bringing the slot where a look-up of the key of that hash begins into the processor's
  // cache: a caller that knows its next keys early has their slots at hand when it gets to them.
  void Prefetch(uint32_t hash) const;
  // Keys hashed on the calling thread by every set so far (work a caller can count).
  static uint64_t KeysHashedOnThisThread();
  // Slot arrays grown on the calling thread by every set so far, of keys and of digests.
  static uint64_t SlotGrowthsOnThisThread();
  // Adds `key` (and a copy of `row` when rows are kept) and answers its index; -1 when the budget
  // would be passed, nothing added then. The key must not be in the set yet; `probe` is what a Find
  // of it just gave, or null.
  int64_t Add(std::string_view key, const uint8_t* row, const TProbe* probe = nullptr);

  size_t Count() const { return FCount; }
  size_t SlotCount() const { return FSlots.size(); }
  bool SlotsOnLargePages() const { return FSlots.OnLargePages(); }
  // The kept row of that index (rows are kept in the order they were added).
  uint8_t* Row(size_t index) { return FRows.data() + index * FRecordSize; }
  // Forgets every key and row and gives their memory back.
  void Clear();
  // Forgets every key and row but keeps their memory for a next fill like the last one: the slots stay
  // at the size the last fill needed, zero-filled (a fill that needed fewer gives the rest back), and
  // the key and row bytes keep their room.
  void Reset();

  static constexpr size_t kDefaultMemoryBudget = size_t{64} << 20;

private:
  // Open addressing over a power of two of slots, at most half full, 16 bytes each so that a probe
  // touches as little memory as it can. A slot holds the low 32 bits of its key's hash (its home slot
  // comes from them, and a probe passes other keys without reading them), a tag (0: an empty slot) of
  // the entry number + 1, the length of a key of up to 8 bytes kept in the slot itself (one row column
  // often is), or a mark that the key lies in FKeys (after its 4-byte length) at Key.
  struct TSlot {
    uint32_t Hash = 0;
    uint32_t Tag = 0;
    uint64_t Key = 0;
  };
  static constexpr size_t kInlineKey = sizeof(uint64_t);
  static constexpr uint32_t kNumberBits = 27;
  static constexpr uint32_t kNumberMask = (uint32_t{1} << kNumberBits) - 1;
  static constexpr uint32_t kExternalKey = uint32_t{1} << 31;

  static uint64_t HashBytes(std::string_view key);
  // A key of up to 8 bytes as its slot keeps it: byte i in bits 8i, the rest zero.
  static uint64_t InlineWord(std::string_view key);
  // `word` is the key's InlineWord when it has up to 8 bytes.
  bool SameKey(const TSlot& slot, std::string_view key, uint64_t word) const;
  // The slot that holds `key` or the empty slot where it would go.
  size_t SlotOf(std::string_view key, uint32_t hash) const;
  void Grow();

  size_t FRecordSize;
  bool FKeepRows;
  size_t FMemoryBudget;
  size_t FCount = 0;
  TSlotArray<TSlot> FSlots;
  std::string FKeys;
  std::vector<uint8_t> FRows;
};

// Record digests, each kept whole in its 16-byte slot. A digest is already spread evenly over its
// bits, so its first eight bytes give its home slot with no hash of their own, and a probe compares
// two words with no key kept elsewhere. Open addressing over a power of two of slots, at most half
// full; an all-zero slot is empty, so the all-zero digest is noted beside the slots. Within a memory
// budget as TResultRowSet.
class TDigestSet {
public:
  explicit TDigestSet(size_t memoryBudget) : FMemoryBudget(memoryBudget) {}

  // Where a Find left off, for an Add of the same digest right after it.
  struct TProbe {
    size_t Slot = 0;
    bool Found = false;
  };
  bool Find(const TMD5Digest& digest, TProbe& probe) const;
  // Starts bringing the slot where a look-up of `digest` begins into the processor's cache.
  void Prefetch(const TMD5Digest& digest) const;
  // Adds a digest the set does not hold; false when the budget would be passed, nothing added then.
  bool Add(const TMD5Digest& digest, const TProbe* probe = nullptr);
  size_t Count() const { return FCount; }
  size_t SlotCount() const { return FSlots.size(); }
  bool SlotsOnLargePages() const { return FSlots.OnLargePages(); }
  // As TResultRowSet::Reset.
  void Reset();

private:
  struct TSlot {
    uint64_t Low = 0;
    uint64_t High = 0;
  };
  static TSlot SlotValue(const TMD5Digest& digest);
  size_t SlotOf(const TSlot& value) const;
  void Grow();

  size_t FMemoryBudget;
  size_t FCount = 0;
  bool FHasZero = false;
  TSlotArray<TSlot> FSlots;
};

// Rows told apart as their record hash tells them: first by the bytes the hash is computed over, so a
// duplicate costs no digest; a row new by its bytes is still a duplicate when its digest is one a kept
// row has (the result table's hash index sees them as one). Two key sets sharing one budget.
class TRowHashSet {
public:
  explicit TRowHashSet(size_t memoryBudget)
      : FMemoryBudget(memoryBudget), FBytes(0, false, memoryBudget / 2),
        FDigests(memoryBudget - memoryBudget / 2) {}

  size_t MemoryBudget() const { return FMemoryBudget; }
  // Forgets every row, keeping the memory a next set of about as many rows needs (see
  // TResultRowSet::Reset): a statement run again fills it without growing it or touching new memory.
  void Reset() {
    FBytes.Reset();
    FDigests.Reset();
  }

  enum class TOutcome { Duplicate, Added, Full };
  // See TResultRowSet::Prefetch: a row's look-up by its hash bytes. Answers their hash, which the
  // row's Add takes.
  uint32_t Prefetch(std::string_view bytes) const {
    const uint32_t hash = FBytes.HashOf(bytes);
    FBytes.Prefetch(hash);
    return hash;
  }
  // `bytes` are the row's hash bytes; `digestOf()` gives its digest and is asked only when they are
  // new. Full: the budget would be passed (the set may then hold part of the row's keys and is of no
  // further use).
  template <typename TDigestOf> TOutcome Add(std::string_view bytes, TDigestOf&& digestOf) {
    return Add(bytes, FBytes.HashOf(bytes), digestOf);
  }
  // The same for bytes whose hash a Prefetch answered.
  template <typename TDigestOf>
  TOutcome Add(std::string_view bytes, uint32_t bytesHash, TDigestOf&& digestOf) {
    const TOutcome outcome = AddBytes(bytes, bytesHash);
    return outcome == TOutcome::Added ? AddDigest(digestOf()) : outcome;
  }
  // An Add in two halves, for a caller that has later rows to look at in between. The first looks
  // the row up by its bytes (their hash from a Prefetch) and keeps them when new: Added then means new
  // by its bytes, and the caller works out the row's digest (several rows' at once, if it likes),
  // starts bringing its look-up in with PrefetchDigest and hands it to AddDigest. Keeping the bytes
  // before their digest is decided holds: a row whose digest a kept row has is a duplicate, and so is
  // every later row of the same bytes.
  TOutcome AddBytes(std::string_view bytes, uint32_t bytesHash) {
    TResultRowSet::TProbe bytesProbe;
    if (FBytes.Find(bytes, bytesHash, bytesProbe) >= 0)
      return TOutcome::Duplicate;
    return FBytes.Add(bytes, nullptr, &bytesProbe) < 0 ? TOutcome::Full : TOutcome::Added;
  }
  void PrefetchDigest(const TMD5Digest& digest) const { FDigests.Prefetch(digest); }
  // The second half, for a row the first found new, in the order the rows came: Duplicate when a
  // kept row has its digest, else the digest is kept.
  TOutcome AddDigest(const TMD5Digest& digest) {
    TDigestSet::TProbe probe;
    if (FDigests.Find(digest, probe))
      return TOutcome::Duplicate;
    return FDigests.Add(digest, &probe) ? TOutcome::Added : TOutcome::Full;
  }

private:
  size_t FMemoryBudget;
  TResultRowSet FBytes;
  TDigestSet FDigests;
};

} // namespace qorvan
