// Keys that order as their bytes are ordered by their first eight bytes as one number, the rest
// compared only on a tie: no comparison through the index's general rule and few reads of the
// scattered keys. The numbers are distributed by their highest byte that tells them apart, and each
// group again by the next, until the groups are small enough to put in order by insertion: keys that
// are spread evenly (digests) are in order after a pass or two, and bytes every key of a group shares
// cost a counting pass and no move. A large batch is first distributed by enough high bits at once
// that evenly spread keys need no second pass: one pass per byte would count into 256 groups for
// every few dozen keys.

#include "engine/tables/key_entry_sort.h"

#include "engine/runtime/large_regions.h"
#include "engine/runtime/parallel_parts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <endian.h>
#include <string>
#include <utility>

namespace qorvan {

namespace {

// Up to this many entries are sorted in place: the radix passes' room costs more than they save.
constexpr size_t kInPlaceSortCount = 16;

struct TPrefixed {
  uint64_t Prefix;
  size_t Entry;
};

// Orders prefixed entries by their prefix and, on a tie, by the key bytes after it.
class TPrefixedSorter {
public:
  TPrefixedSorter(const std::vector<TIndexPageTree::TKeyEntry>& entries, size_t keySize, size_t head)
      : FEntries(entries), FRestOffset(head), FRestSize(keySize - head) {}

  bool Less(const TPrefixed& a, const TPrefixed& b) const {
    if (a.Prefix != b.Prefix)
      return a.Prefix < b.Prefix;
    return FRestSize != 0 && RestLess(a, b);
  }

  // Sorts items [first, last), which agree on every prefix byte above `digit`, by bytes `digit`
  // (7 the highest) downwards; scratch has the items' size.
  void Sort(TPrefixed* items, TPrefixed* scratch, size_t count, int digit) const {
    while (count > kInsertionCount) {
      if (digit < 0) {
        // One prefix throughout: only the rest of the keys tells them apart.
        if (FRestSize != 0)
          std::stable_sort(items, items + count,
                           [this](const TPrefixed& a, const TPrefixed& b) { return RestLess(a, b); });
        return;
      }
      const unsigned shift = 8 * static_cast<unsigned>(digit);
      std::array<size_t, 256> starts{};
      for (size_t i = 0; i < count; ++i)
        ++starts[(items[i].Prefix >> shift) & 0xFF];
      // A byte all of them share: on to the next without moving anything.
      if (starts[(items[0].Prefix >> shift) & 0xFF] == count) {
        --digit;
        continue;
      }
      size_t start = 0;
      for (size_t& bucket : starts)
        start += std::exchange(bucket, start);
      std::array<size_t, 256> ends = starts;
      for (size_t i = 0; i < count; ++i)
        scratch[ends[(items[i].Prefix >> shift) & 0xFF]++] = items[i];
      std::copy(scratch, scratch + count, items);
      for (size_t bucket = 0; bucket < 256; ++bucket) {
        const size_t size = ends[bucket] - starts[bucket];
        if (size > 1)
          Sort(items + starts[bucket], scratch + starts[bucket], size, digit - 1);
      }
      return;
    }
    InsertionSort(items, count);
  }

  // Distributes many items by as many of their prefix bits, from the highest that tells any two
  // apart, as give groups of about eight evenly spread keys (digests) in one pass; a group that stays
  // larger (keys that share those bits) goes on byte by byte from the highest byte the pass did not
  // settle.
  void SortWide(TPrefixed* items, TPrefixed* scratch, size_t count) const {
    uint64_t differing = 0;
    for (size_t i = 1; i < count; ++i)
      differing |= items[i].Prefix ^ items[0].Prefix;
    if (differing == 0) {
      Sort(items, scratch, count, -1);
      return;
    }
    const unsigned top = 64 - static_cast<unsigned>(__builtin_clzll(differing));
    unsigned bits = kMinWideBits;
    while (bits < kMaxWideBits && (count >> bits) > kWideGroupCount)
      ++bits;
    bits = std::min(bits, top);
    const unsigned shift = top - bits;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    std::vector<size_t> starts((size_t{1} << bits) + 1, 0);
    for (size_t i = 0; i < count; ++i)
      ++starts[((items[i].Prefix >> shift) & mask) + 1];
    for (size_t bucket = 1; bucket < starts.size(); ++bucket)
      starts[bucket] += starts[bucket - 1];
    std::vector<size_t> ends(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < count; ++i)
      scratch[ends[(items[i].Prefix >> shift) & mask]++] = items[i];
    std::copy(scratch, scratch + count, items);
    // Within a group every bit from `shift` up is shared, and so is every byte wholly above it. The
    // groups are put in order side by side, in parts of about equal counts of whole groups.
    const int digit = static_cast<int>((shift + 7) / 8) - 1;
    const size_t groups = starts.size() - 1;
    const size_t parts = count >= kPartedSortCount ? size_t{PartThreads()} * kPartsPerThread : 1;
    std::vector<size_t> firstGroups{0};
    for (size_t part = 1; part < parts; ++part) {
      const size_t group = static_cast<size_t>(
          std::lower_bound(starts.begin(), starts.end() - 1, count * part / parts) - starts.begin());
      if (group > firstGroups.back() && group < groups)
        firstGroups.push_back(group);
    }
    firstGroups.push_back(groups);
    RunParts(firstGroups.size() - 1, [&](size_t part) {
      for (size_t bucket = firstGroups[part]; bucket < firstGroups[part + 1]; ++bucket) {
        const size_t size = starts[bucket + 1] - starts[bucket];
        if (size > 1)
          Sort(items + starts[bucket], scratch + starts[bucket], size, digit);
      }
    });
  }

private:
  static constexpr size_t kInsertionCount = 24;
  static constexpr unsigned kMinWideBits = 8, kMaxWideBits = 16;
  static constexpr size_t kWideGroupCount = 8;
  // From this many items on, the groups of the wide pass are put in order on several threads, in a
  // few parts per thread so that one large group holds up little.
  static constexpr size_t kPartedSortCount = size_t(1) << 16;
  static constexpr size_t kPartsPerThread = 4;

  bool RestLess(const TPrefixed& a, const TPrefixed& b) const {
    return std::memcmp(FEntries[a.Entry].Key + FRestOffset, FEntries[b.Entry].Key + FRestOffset, FRestSize) <
           0;
  }

  void InsertionSort(TPrefixed* items, size_t count) const {
    for (size_t i = 1; i < count; ++i) {
      const TPrefixed item = items[i];
      size_t at = i;
      while (at > 0 && Less(item, items[at - 1])) {
        items[at] = items[at - 1];
        --at;
      }
      items[at] = item;
    }
  }

  const std::vector<TIndexPageTree::TKeyEntry>& FEntries;
  size_t FRestOffset;
  size_t FRestSize;
};

// From this many entries on, the entries are put back in their order on several threads.
constexpr size_t kPartedCount = size_t(1) << 16;

// From this many entries on, the first pass distributes by more than one byte.
constexpr size_t kWidePassCount = 2048;

// From this many entries on, keys that do not order as their bytes (texts under a locale, descending
// parts) are put in order by their order keys: one collation sort key per entry, where comparing the
// keys themselves converts and collates two texts at every step of a sort.
constexpr size_t kOrderKeySortCount = 64;

// The room an order key takes beside its key's size while a collation writes it, and the most room
// taken for the order keys before they are made.
constexpr size_t kOrderKeyRoom = 64;
constexpr size_t kMostOrderKeyRoomAtOnce = size_t(64) << 20;
// From this many entries on, the order keys are made on several threads.
constexpr size_t kPartedOrderKeyCount = size_t(1) << 14;

// Orders `entries` by the order keys of their keys, made as long as the longest with zeros (no order
// key is the start of another, so the zeros decide nothing), through the byte-ordered sort.
void SortByOrderKeys(std::vector<TIndexPageTree::TKeyEntry>& entries, const TIndexKeyDescription& keys) {
  // The order keys are made in parts side by side, each part's one after the other in a room of its
  // own, with a memo of its own. Each room is about a key's size and a text's sort key room per
  // entry, taken at once up to a bound: grown by doubling, the order keys made so far would be copied
  // again and again.
  const size_t parts = entries.size() >= kPartedOrderKeyCount ? PartThreads() : 1;
  struct TMade {
    std::string Keys;
    std::vector<size_t> Ends;
    size_t Width = 1;
  };
  std::vector<TMade> made(parts);
  RunSpans(entries.size(), parts, [&](size_t part, size_t first, size_t last) {
    TMade& own = made[part];
    own.Keys.reserve(
        std::min((last - first) * (keys.KeySize() + kOrderKeyRoom), kMostOrderKeyRoomAtOnce / parts));
    own.Ends.resize(last - first);
    TIndexKeyDescription::TOrderKeyMemo memo;
    for (size_t i = first; i < last; ++i) {
      const size_t start = own.Keys.size();
      keys.AppendOrderKey(entries[i].Key, own.Keys, &memo);
      own.Ends[i - first] = own.Keys.size();
      own.Width = std::max(own.Width, own.Ends[i - first] - start);
    }
  });
  size_t width = 1;
  for (const TMade& own : made)
    width = std::max(width, own.Width);
  // Each order key is followed in the block by the entry it stands for, which the sort does not
  // compare: `entries` holds the order keys while they are sorted, then takes the entries back.
  using TEntry = TIndexPageTree::TKeyEntry;
  const size_t stride = width + sizeof(TEntry);
  const TLargeBytes block = NewLargeBytes(entries.size() * stride);
  RunSpans(entries.size(), parts, [&](size_t part, size_t first, size_t last) {
    TMade& own = made[part];
    for (size_t i = first, start = 0; i < last; start = own.Ends[i++ - first]) {
      uint8_t* key = block.get() + i * stride;
      const size_t size = own.Ends[i - first] - start;
      std::memcpy(key, own.Keys.data() + start, size);
      std::memset(key + size, 0, width - size);
      std::memcpy(key + width, &entries[i], sizeof(TEntry));
      entries[i] = {key, static_cast<int32_t>(i)};
    }
    own = TMade();
  });
  SortBytewiseKeyEntries(entries, width);
  RunSpans(entries.size(), parts, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      std::memcpy(&entries[i], entries[i].Key + width, sizeof(TEntry));
  });
}

} // namespace

void SortBytewiseKeyEntries(std::vector<TIndexPageTree::TKeyEntry>& entries, size_t keySize) {
  if (entries.size() < 2)
    return;
  if (entries.size() <= kInPlaceSortCount) {
    // A few entries (a small transaction's) are placed one by one, without the passes' room.
    for (size_t i = 1; i < entries.size(); ++i) {
      const TIndexPageTree::TKeyEntry entry = entries[i];
      size_t at = i;
      for (; at > 0 && std::memcmp(entry.Key, entries[at - 1].Key, keySize) < 0; --at)
        entries[at] = entries[at - 1];
      entries[at] = entry;
    }
    return;
  }
  const size_t head = std::min<size_t>(keySize, sizeof(uint64_t));
  const size_t count = entries.size();
  const size_t parts = count >= kPartedCount ? PartThreads() : 1;
  // The prefixed entries and the scratch, many megabytes of fresh memory for a large batch, in large
  // regions, not cleared: the threads of the parts write them first (the scratch with zeros), and
  // so take the kernel's mapping of their pages.
  const TLargeBytes prefixedRoom = NewLargeBytes(count * sizeof(TPrefixed));
  const TLargeBytes scratchRoom = NewLargeBytes(count * sizeof(TPrefixed));
  TPrefixed* const prefixed = reinterpret_cast<TPrefixed*>(prefixedRoom.get());
  TPrefixed* const scratch = reinterpret_cast<TPrefixed*>(scratchRoom.get());
  RunSpans(count, parts, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      uint64_t prefix = 0;
      if (head == sizeof(uint64_t)) {
        std::memcpy(&prefix, entries[i].Key, sizeof prefix);
        prefix = be64toh(prefix);
      } else {
        for (size_t b = 0; b < head; ++b)
          prefix = (prefix << 8) | entries[i].Key[b];
        prefix <<= 8 * (sizeof(uint64_t) - head);
      }
      prefixed[i] = {prefix, i};
      scratch[i] = {0, 0};
    }
  });
  const TPrefixedSorter sorter(entries, keySize, head);
  const int highest = static_cast<int>(sizeof(uint64_t)) - 1;
  if (count < kWidePassCount)
    sorter.Sort(prefixed, scratch, count, highest);
  else
    sorter.SortWide(prefixed, scratch, count);
  // The entries in their order wait in the scratch, then go back.
  RunSpans(count, parts, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      const TIndexPageTree::TKeyEntry& entry = entries[prefixed[i].Entry];
      scratch[i] = {reinterpret_cast<uintptr_t>(entry.Key),
                    static_cast<size_t>(static_cast<uint32_t>(entry.RecordNumber))};
    }
  });
  RunSpans(count, parts, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      entries[i] = {reinterpret_cast<const uint8_t*>(scratch[i].Prefix),
                    static_cast<int32_t>(static_cast<uint32_t>(scratch[i].Entry))};
  });
}

void SortKeyEntries(std::vector<TIndexPageTree::TKeyEntry>& entries, const TIndexKeyDescription& keys) {
  const auto less = [&keys](const TIndexPageTree::TKeyEntry& a, const TIndexPageTree::TKeyEntry& b) {
    return keys.CompareKeys(a.Key, b.Key) < 0;
  };
  // Records appended in order often give their keys in order already (record IDs, numbers).
  if (std::is_sorted(entries.begin(), entries.end(), less))
    return;
  if (!keys.OrdersAsBytes()) {
    if (entries.size() >= kOrderKeySortCount && !keys.IsTextIndex())
      SortByOrderKeys(entries, keys);
    else
      std::stable_sort(entries.begin(), entries.end(), less);
    return;
  }
  SortBytewiseKeyEntries(entries, keys.KeySize());
}

} // namespace qorvan
