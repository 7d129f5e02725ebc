// Upkeep of the D and T bytes and of the packed size of compressed leaf pages. Entries stay whole in
// memory; these routines only decide how many bytes each entry will take on disk.

#include "engine/index/index_page.h"

#include <algorithm>

namespace qorvan {

uint8_t TPage::CommonPrefix(int first, int second) const {
  const uint8_t* a = Entry(first);
  const uint8_t* b = Entry(second);
  const uint32_t limit = std::min<uint32_t>(FKey.KeySize, kMaxCompressionCount);
  uint32_t n = 0;
  while (n < limit && a[n] == b[n])
    ++n;
  return static_cast<uint8_t>(n);
}

// Zero bytes at the end of the key, counted before the record ID suffix of a non-unique key, never
// reaching into the `duplicates` leading bytes that the entry shares with its predecessor.
uint8_t TPage::TrailingZeros(int keyCounter, uint32_t duplicates) const {
  const uint8_t* key = Entry(keyCounter);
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

uint32_t TPage::EntryDiskSize(int keyCounter) const {
  const uint32_t keySize = FKey.KeySize;
  if (IsRootOrInternal())
    return keySize + (FKey.NoKeyStatistics ? 4 : 8);
  switch (FKey.KeyCompressionType) {
  case kcDuplicateByte:
    return keySize - GetDuplicateCount(keyCounter) + 5;
  case kcTrailingByte:
    return keySize - GetTrailingCount(keyCounter) + 5;
  case kcFull:
    return keySize - GetDuplicateCount(keyCounter) - GetTrailingCount(keyCounter) + 6;
  default:
    return keySize + 4;
  }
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
