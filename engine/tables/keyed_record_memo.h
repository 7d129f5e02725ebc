#pragma once

// TKeyedRecordMemo: the record numbers that one filter's equality on a unique index of a single field
// found, by the constant's value. A join looks its target up again for values it met a few outer rows
// before; the memo names the record without a walk down the index. It names a candidate only: the
// caller reads that record and keeps it when it is live and passes the filter, which on a unique key
// makes it the one record the index would give. A record that no longer does is forgotten, and the
// index answers.
//
// Bounded: each value in the slot its hash picks, a newer value taking the place of an older one. The
// slots start few, so that a short run pays little for them, and grow (emptied) up to kSlots while more
// values are remembered than there are slots. Values longer than kMaxValueBytes are not kept. The index it
// was filled from is named with its header's stamp; another one, or a moved stamp (its definitions
// rewritten), empties it. One thread at a time: the cursor's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorvan {

class TIndexFile;

class TKeyedRecordMemo {
public:
  static constexpr size_t kFirstSlots = 64;
  static constexpr size_t kSlots = 1024;
  static constexpr size_t kMaxValueBytes = 32;

  // The record remembered for `value` on `index` (at `indexStamp`); 0 when none.
  int32_t Find(const TIndexFile* index, int32_t indexStamp, std::span<const uint8_t> value);
  // Remembers `record` for `value`.
  void Remember(const TIndexFile* index, int32_t indexStamp, std::span<const uint8_t> value, int32_t record);
  // Forgets what is remembered for `value`.
  void Forget(std::span<const uint8_t> value);

private:
  struct TSlot {
    int32_t Record = 0;
    uint8_t Size = 0;
    std::array<uint8_t, kMaxValueBytes> Value{};
  };
  TSlot* SlotOf(std::span<const uint8_t> value);
  // Empties the memo unless it was filled from `index` at `indexStamp`, and names them.
  void Follow(const TIndexFile* index, int32_t indexStamp);

  const TIndexFile* FIndex = nullptr;
  int32_t FIndexStamp = 0;
  // Made at the first value remembered.
  std::vector<TSlot> FSlots;
  // Values remembered since the slots were last made.
  size_t FRemembered = 0;
};

} // namespace qorvan
