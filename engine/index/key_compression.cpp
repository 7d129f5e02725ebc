// Upkeep of the D and T bytes and of the packed size of compressed leaf pages. Entries stay whole in
// memory; these routines only decide how many bytes each entry will take on disk.

#include "engine/index/index_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <endian.h>

namespace qorvan {

uint8_t TPage::CommonPrefix(int first, int second) const {
  return CommonPrefix(Entry(first), Entry(second));
}

uint8_t TPage::CommonPrefix(const uint8_t* a, const uint8_t* b) const {
  const uint32_t limit = std::min<uint32_t>(FKey.KeySize, kMaxCompressionCount);
  uint32_t n = 0;
  // Eight bytes at a time: the lowest set bit of the difference of two little-endian words is in the
  // first byte where they differ.
  for (; n + sizeof(uint64_t) <= limit; n += sizeof(uint64_t)) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + n, sizeof x);
    std::memcpy(&y, b + n, sizeof y);
    const uint64_t difference = le64toh(x) ^ le64toh(y);
    if (difference != 0)
      return static_cast<uint8_t>(n + static_cast<uint32_t>(std::countr_zero(difference)) / 8);
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return static_cast<uint8_t>(n);
}

uint8_t TPage::TrailingZeros(int keyCounter, uint32_t duplicates) const {
  return TrailingZeros(Entry(keyCounter), duplicates);
}

// Zero bytes at the end of the key, counted before the record ID suffix of a non-unique key, never
// reaching into the `duplicates` leading bytes that the entry shares with its predecessor.
uint8_t TPage::TrailingZeros(const uint8_t* key, uint32_t duplicates) const {
  const uint32_t keySize = FKey.KeySize;
  uint32_t end = keySize;
  int64_t bound = int64_t(keySize) - duplicates;
  if (!FKey.KeyUnique) {
    end = keySize - 4;
    bound -= 4;
    if (bound < 1)
      return 0;
  }
  bound = std::min<int64_t>(bound, kMaxCompressionCount);
  uint32_t n = 0;
  while (n < bound && key[end - 1 - n] == 0)
    ++n;
  return static_cast<uint8_t>(n);
}

uint32_t TPage::LeafEntryDiskSize(uint8_t duplicates, uint8_t trailing) const {
  const uint32_t keySize = FKey.KeySize;
  switch (FKey.KeyCompressionType) {
  case kcDuplicateByte:
    return keySize - duplicates + 5;
  case kcTrailingByte:
    return keySize - trailing + 5;
  case kcFull:
    return keySize - duplicates - trailing + 6;
  default:
    return keySize + 4;
  }
}

uint32_t TPage::EntryDiskSize(int keyCounter) const {
  const uint32_t keySize = FKey.KeySize;
  if (IsRootOrInternal())
    return keySize + (FKey.NoKeyStatistics ? 4 : 8);
  return LeafEntryDiskSize(GetDuplicateCount(keyCounter), GetTrailingCount(keyCounter));
}

void TPage::CalcCompressedSize() {
  uint32_t total = 0;
  if (CompressedLeaf())
    for (int k = 1; k <= FHeader.NumberOfKeys; ++k)
      total += EntryDiskSize(k);
  if (FHeader.CompressedSize != static_cast<uint16_t>(total))
    BeforeChange();
  FHeader.CompressedSize = static_cast<uint16_t>(total);
}

void TPage::UpdateCompressedSize(int keyCounter, bool inserting, bool bytesOnly) {
  if (!CompressedLeaf()) {
    if (FHeader.CompressedSize != 0)
      BeforeChange();
    FHeader.CompressedSize = 0;
    return;
  }
  BeforeChange();
  const int k = keyCounter;
  const int n = FHeader.NumberOfKeys;
  const uint8_t type = FKey.KeyCompressionType;
  int64_t size = FHeader.CompressedSize;

  // Recomputes D and T of entry `e` as if `previous` (0 = none) stood right before it.
  auto recompute = [&](int e, int previous) {
    uint8_t d = 0;
    if (type != kcTrailingByte && previous > 0)
      d = CommonPrefix(previous, e);
    uint8_t t = 0;
    if (type != kcDuplicateByte)
      t = TrailingZeros(e, type == kcFull ? d : 0);
    SetCounts(e, d, t);
  };

  if (inserting) {
    recompute(k, k - 1);
    size += EntryDiskSize(k);
    if (k < n && type != kcTrailingByte) {
      size -= EntryDiskSize(k + 1);
      recompute(k + 1, k);
      size += EntryDiskSize(k + 1);
    }
  } else {
    size -= EntryDiskSize(k);
    if (k < n && type != kcTrailingByte) {
      size -= EntryDiskSize(k + 1);
      recompute(k + 1, k - 1);
      size += EntryDiskSize(k + 1);
    }
  }
  FIsDirty = true;
  if (!bytesOnly)
    FHeader.CompressedSize = static_cast<uint16_t>(std::max<int64_t>(size, 0));
}

} // namespace qorvan
