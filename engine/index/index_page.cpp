/*
 * Edits the entries of one index page inside a single byte vector, where entry k starts at (k - 1)
 * * FStride. The page type and key attributes set the stride, and code that touches counts also
 * checks the stride, because the two can differ for a while when entries move between pages. A
 * change runs in a fixed order: BeforeChange while the old bytes are still whole, then dropping
 * the kept count sum if it may go stale, then the edit and usually the dirty flag. Inserting does
 * not check for room or refresh D, T and the packed size; AppendEntry does both.
 */
#include "engine/index/index_page.h"

#include "engine/runtime/coding.h"
#include "engine/storage/buffered_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qorvan {

namespace {
constexpr uint32_t kCountOffset = 4;
constexpr uint32_t kDuplicateOffset = 8;
constexpr uint32_t kTrailingOffset = 9;

// Lower-key counts come from the file: a damaged one may sit at the ends of the range, so sums wrap
// (the tree's verify then finds the count wrong) instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b) {
  // Unsigned addition wraps where signed addition would be undefined: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A stored count (little-endian) in one load where the machine is little-endian.
inline uint32_t LoadCount(const uint8_t* at) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    // A count can lie at any address (key size 5 gives a stride of 13), so it is copied out rather
    // than read through a uint32_t pointer.
    std::memcpy(&value, at, sizeof value);
    return value;
  } else {
    return GetFixed32(at);
  }
}
} // namespace

TPage::TPage(uint32_t bufferSize) : FBufferSize(bufferSize) {
}

// With a key size of 20, a plain leaf gets 24, a compressed leaf 30, and an internal page 28 with
// statistics or 24 without.
uint32_t TPage::StrideOf(uint8_t type, const TPageKeyAttributes& key) {
  const uint32_t keySize = key.KeySize;
  if (type == ptExternal || type == ptRootExternal)
    return keySize + (key.KeyCompressionType != kcNone ? kPageEntryExtra : 4u);
  return keySize + (key.NoKeyStatistics ? 4u : 8u);
}

// The flag is cleared before the call, so the buffer is told once and later changes skip this
// until the watch is set again.
void TPage::NoteFirstChange() {
  FWatchFirstChange = false;
  if (FCacheBuffer)
    FCacheBuffer->BeforeFirstChange();
}

void TPage::Initialize(const TPageKeyAttributes& attributes) {
  BeforeChange();
  FWatchFirstChange = false;
  DropCountSum();
  FHeader = TPageHeader{};
  FKey = attributes;
  // The capacity stays: a reused cache page is usually read again right away.
  FBuffer.clear();
  // Needs the new FKey and the fresh header, whose type is ptRoot; a later SetPageType lays the
  // page out for another type.
  FStride = StrideFor(FHeader.PageType);
  FIsDirty = false;
}

// FCacheBuffer and FUnpackCounter are not copied: this page keeps its own.
void TPage::Copy(const TPage& other) {
  DropCountSum();
  FHeader = other.FHeader;
  FKey = other.FKey;
  FBufferSize = other.FBufferSize;
  FBuffer = other.FBuffer;
  FStride = other.FStride;
  FNumber = other.FNumber;
  FIsDirty = other.FIsDirty;
  FWatchFirstChange = false;
}

void TPage::CopyEntry(uint8_t* to, uint32_t toStride, const uint8_t* from, uint32_t fromStride,
                      uint32_t keySize) {
  // From a compressed leaf (30 for a 20-byte key) to an internal page (28), 28 bytes are kept; to
  // a plain leaf, 24. Whatever the target has beyond that is zeroed.
  const uint32_t common = std::min(toStride, fromStride);
  // Key, record number and the count where both have one; D and T are the caller's to recompute.
  const uint32_t kept = std::min(common, keySize + 8);
  std::memcpy(to, from, kept);
  std::memset(to + kept, 0, toStride - kept);
}

void TPage::Relayout(uint32_t stride) {
  DropCountSum();
  if (stride == FStride)
    return;
  const uint16_t n = FHeader.NumberOfKeys;
  std::vector<uint8_t> entries(size_t(n) * stride);
  for (int k = 1; k <= n; ++k)
    CopyEntry(entries.data() + size_t(k - 1) * stride, stride, Entry(k), FStride, FKey.KeySize);
  FBuffer.swap(entries);
  // Set last, because Entry(k) in the loop above still has to find the entries at the old stride.
  FStride = stride;
}

void TPage::SetPageType(uint8_t value) {
  if (value != FHeader.PageType)
    BeforeChange();
  DropCountSum();
  if (value < ptData) {
    // Leaves and internal pages lay their entries out differently.
    const uint32_t stride = StrideFor(value);
    // The raw bytes of a data page are not entries that could be converted, so the buffer is only
    // cut or zero-extended to fit the key count. The header must still hold the old type here.
    if (FHeader.PageType == ptData) {
      FStride = stride;
      ResizeEntries(FHeader.NumberOfKeys);
    } else {
      Relayout(stride);
    }
  }
  if (FHeader.PageType != value) {
    FHeader.PageType = value;
    FIsDirty = true;
  }
}

void TPage::SetNumberOfKeys(uint16_t value) {
  // The count alone is not enough: the buffer may have another length than count * stride, and the
  // resize below would then change the held bytes even with an equal count.
  if (value != FHeader.NumberOfKeys || FBuffer.size() != size_t(value) * FStride)
    BeforeChange();
  DropCountSum();
  if (FHeader.NumberOfKeys != value) {
    FHeader.NumberOfKeys = value;
    FIsDirty = true;
  }
  ResizeEntries(value);
}

void TPage::SetLeftNumber(int32_t value) {
  if (FHeader.LeftNumber != value) {
    BeforeChange();
    FHeader.LeftNumber = value;
    FIsDirty = true;
  }
}

void TPage::SetRightNumber(int32_t value) {
  if (FHeader.RightNumber != value) {
    BeforeChange();
    FHeader.RightNumber = value;
    FIsDirty = true;
  }
}

// Does not call BeforeChange; callers must have done so while the old entries were still there.
void TPage::ResizeEntries(uint16_t count) {
  DropCountSum();
  FBuffer.resize(size_t(count) * FStride);
}

void TPage::AllocateBuffer() {
  BeforeChange();
  DropCountSum();
  FBuffer.assign(FBufferSize, 0);
}

void TPage::ReserveOneMoreEntry() {
  const size_t stride = FStride;
  // With a stride of 24, a full 4800-byte buffer grows to 6000, while a full 480-byte one grows by
  // the minimum of 16 entries to 864.
  if (FBuffer.size() + stride > FBuffer.capacity())
    // Grow by a quarter, not by doubling: a long transaction keeps every page it touched.
    FBuffer.reserve(FBuffer.size() + std::max(FBuffer.size() / 4, 16 * stride));
}

// With keyCounter 2 and stride 24 the entry goes in at byte 48 and keyCounter becomes 3. `newKey`
// must not point into this page, as making room can move or free the bytes it points to.
void TPage::InsertKey(const uint8_t* newKey, int& keyCounter) {
  BeforeChange();
  DropCountSum();
  FIsDirty = true;
  const size_t stride = FStride;
  const size_t at = size_t(keyCounter) * stride;
  ReserveOneMoreEntry();
  FBuffer.insert(FBuffer.begin() + at, stride, 0);
  std::memcpy(FBuffer.data() + at, newKey, FKey.KeySize);
  ++FHeader.NumberOfKeys;
  ++keyCounter;
}

// All refusals come before BeforeChange, so a full page keeps its bytes, its dirty flag and its
// watch. For a compressed leaf the header's compressed size must be current, since the new entry's
// size is added to it.
bool TPage::AppendEntry(const uint8_t* key, int32_t number, int32_t lowerKeyCount) {
  const uint16_t count = FHeader.NumberOfKeys;
  const bool compressed = CompressedLeaf();
  uint8_t duplicates = 0, trailing = 0;
  uint32_t packedSize = 0;
  if (compressed) {
    const uint8_t type = FKey.KeyCompressionType;
    if (type != kcTrailingByte && count > 0)
      duplicates = CommonPrefix(Entry(count), key);
    // Only kcFull counts both D and T, so only there does the shared prefix matter to the trailing
    // count.
    if (type != kcDuplicateByte)
      trailing = TrailingZeros(key, type == kcFull ? duplicates : 0);
    packedSize = FHeader.CompressedSize + LeafEntryDiskSize(duplicates, trailing);
    if (packedSize > FBufferSize)
      return false;
  } else if (count + 1u > MaximumKeys()) {
    return false;
  }
  BeforeChange();
  DropCountSum();
  FIsDirty = true;
  const size_t stride = FStride;
  ReserveOneMoreEntry();
  FBuffer.resize(FBuffer.size() + stride, 0);
  uint8_t* entry = FBuffer.data() + size_t(count) * stride;
  std::memcpy(entry, key, FKey.KeySize);
  PutInt32(entry + FKey.KeySize + kRecordOffset, number);
  if (!IsLeaf() && !FKey.NoKeyStatistics && HasCountSlot())
    PutInt32(entry + FKey.KeySize + kCountOffset, lowerKeyCount);
  if (HasCompressionCounts()) {
    entry[FKey.KeySize + kDuplicateOffset] = duplicates;
    entry[FKey.KeySize + kTrailingOffset] = trailing;
  }
  FHeader.NumberOfKeys = static_cast<uint16_t>(count + 1);
  // packedSize is still 0 unless this is a compressed leaf, so other pages get a compressed size
  // of 0.
  FHeader.CompressedSize = static_cast<uint16_t>(packedSize);
  return true;
}

void TPage::UpdateKey(const uint8_t* newKey, int keyCounter) {
  BeforeChange();
  DropCountSum();
  FIsDirty = true;
  // memmove, because `newKey` may overlap the entry, for example when it came from GetKey. D and T
  // of this entry and the next are not recomputed here.
  std::memmove(Entry(keyCounter), newKey, FKey.KeySize);
}

// Deleting entry 2 of 5 leaves keyCounter at 2, now the former entry 3; deleting entry 5 of 5
// leaves 4, and deleting the only entry leaves 0. The compressed size has to be adjusted
// beforehand, while the entry still exists.
void TPage::DeleteKey(int& keyCounter) {
  BeforeChange();
  DropCountSum();
  FIsDirty = true;
  const size_t stride = FStride;
  const size_t at = size_t(keyCounter - 1) * stride;
  FBuffer.erase(FBuffer.begin() + at, FBuffer.begin() + at + stride);
  --FHeader.NumberOfKeys;
  if (keyCounter > FHeader.NumberOfKeys)
    keyCounter = FHeader.NumberOfKeys;
}

void TPage::ReleaseSpareRoom() {
  FBuffer.shrink_to_fit();
}

void TPage::ReserveEntries(size_t count) {
  FBuffer.reserve(count * FStride);
}

// `target` must be another page with the same key size. With first 4, count 3 and stride 24, bytes
// 72 to 143 leave this page and the entries behind them close the gap.
void TPage::MoveEntriesTo(TPage& target, int first, int count, int afterPos) {
  DropCountSum();
  target.DropCountSum();
  if (count <= 0)
    return;
  BeforeChange();
  target.BeforeChange();
  // An empty page takes the entries as they are; the caller then gives it its type.
  if (target.FHeader.NumberOfKeys == 0) {
    target.FBuffer.clear();
    target.FStride = FStride;
  }
  const size_t stride = FStride;
  auto from = FBuffer.begin() + size_t(first - 1) * stride;
  auto to = from + size_t(count) * stride;
  if (target.FStride == FStride) {
    target.FBuffer.insert(target.FBuffer.begin() + size_t(afterPos) * stride, from, to);
  } else {
    const size_t targetStride = target.FStride;
    // The insert may reallocate the target's buffer, so the copy starts from the iterator it
    // returns.
    auto at = target.FBuffer.insert(target.FBuffer.begin() + size_t(afterPos) * targetStride,
                                    size_t(count) * targetStride, 0);
    for (int k = 0; k < count; ++k)
      CopyEntry(&*at + size_t(k) * targetStride, target.FStride, &*from + size_t(k) * stride, FStride,
                FKey.KeySize);
  }
  // Erased only after the copy, as `from` and `to` point into this buffer.
  FBuffer.erase(from, to);
  FHeader.NumberOfKeys = static_cast<uint16_t>(FHeader.NumberOfKeys - count);
  target.FHeader.NumberOfKeys = static_cast<uint16_t>(target.FHeader.NumberOfKeys + count);
  FIsDirty = true;
  target.FIsDirty = true;
}

// The kept count sum survives, because record and child numbers are not part of it.
void TPage::SetRecordNumber(int keyCounter, int32_t value) {
  if (FHeader.NumberOfKeys == 0)
    return;
  BeforeChange();
  PutInt32(Entry(keyCounter) + FKey.KeySize + kRecordOffset, value);
  FIsDirty = true;
}

// A leaf entry stands for itself, hence 1. The slot check matters when a page holds entries at a
// stride without counts: the read would run into the next entry.
int32_t TPage::GetLowerKeyCount(int keyCounter) const {
  if (IsLeaf())
    return 1;
  // Without statistics no count is kept.
  if (FHeader.NumberOfKeys == 0 || FKey.NoKeyStatistics || !HasCountSlot())
    return 0;
  return GetInt32(Entry(keyCounter) + FKey.KeySize + kCountOffset);
}

void TPage::SetLowerKeyCount(int keyCounter, int32_t value) {
  if (IsLeaf() || FKey.NoKeyStatistics || FHeader.NumberOfKeys == 0 || !HasCountSlot())
    return;
  BeforeChange();
  // The kept sum covers only entries before FSumPosition: with 5 there, changing entry 5 keeps it
  // and changing entry 4 drops it.
  if (keyCounter < FSumPosition)
    DropCountSum();
  PutInt32(Entry(keyCounter) + FKey.KeySize + kCountOffset, value);
  FIsDirty = true;
}

void TPage::IncLowerKeyCount(int keyCounter) {
  if (IsLeaf() || FKey.NoKeyStatistics || FHeader.NumberOfKeys == 0)
    return;
  SetLowerKeyCount(keyCounter, WrappingAdd(GetLowerKeyCount(keyCounter), 1));
}

void TPage::DecLowerKeyCount(int keyCounter) {
  if (IsLeaf() || FKey.NoKeyStatistics || FHeader.NumberOfKeys == 0)
    return;
  SetLowerKeyCount(keyCounter, WrappingAdd(GetLowerKeyCount(keyCounter), -1));
}

int32_t TPage::TotalLowerKeyCount() const {
  if (IsLeaf())
    return FHeader.NumberOfKeys;
  // One position past the last entry, so that the sum takes in all of them.
  return GetPageKeyCount(FHeader.NumberOfKeys + 1);
}

int32_t TPage::GetPageKeyCount(int keyCounter) const {
  if (IsLeaf())
    return keyCounter - 1;
  if (FKey.NoKeyStatistics || !HasCountSlot())
    return 0;
  // Every descent through an internal page sums about half its counts: four sums per step, wrapping
  // as WrappingAdd does.
  const size_t stride = FStride;
  const uint8_t* count = Entry(1) + FKey.KeySize + kCountOffset;
  uint32_t sums[4] = {};
  int k = 1;
  // For keyCounter 7 this takes entries 1 to 4 in one step and the loop below adds 5 and 6; entry
  // 7 itself is not counted.
  for (; k + 3 < keyCounter; k += 4, count += 4 * stride) {
    sums[0] += LoadCount(count);
    sums[1] += LoadCount(count + stride);
    sums[2] += LoadCount(count + 2 * stride);
    sums[3] += LoadCount(count + 3 * stride);
  }
  for (; k < keyCounter; ++k, count += stride)
    sums[0] += LoadCount(count);
  return static_cast<int32_t>(sums[0] + sums[1] + sums[2] + sums[3]);
}

// Positions must start at 1, since 0 in FSumPosition means no sum is kept. Leaves and pages
// without counts go straight through, as their answer needs no summing.
int32_t TPage::KeyCountBefore(int keyCounter) {
  if (IsLeaf() || FKey.NoKeyStatistics || !HasCountSlot())
    return GetPageKeyCount(keyCounter);
  if (keyCounter != FSumPosition) {
    FSumBefore = GetPageKeyCount(keyCounter);
    FSumPosition = keyCounter;
  }
  return FSumBefore;
}

// Uses on-disk entry sizes, not FStride: 4083 bytes with a 20-byte key hold 145 entries with
// counts (28 each) or 170 without (24 each). For compressed leaves PageDataOverflowed goes by the
// packed size instead.
uint16_t TPage::MaximumKeys() const {
  const uint32_t perEntry = (IsRootOrInternal() && !FKey.NoKeyStatistics) ? 8 : 4;
  return static_cast<uint16_t>(FBufferSize / (FKey.KeySize + perEntry));
}

bool TPage::ShapeHolds() const {
  if (FHeader.PageType > ptData)
    return false;
  // A data page's bytes are not tied to its key count, so only their upper limit is checked.
  if (FHeader.PageType == ptData)
    return FBuffer.size() <= FBufferSize;
  return FBuffer.size() == size_t(FHeader.NumberOfKeys) * FStride && !PageDataOverflowed();
}

bool TPage::PageDataOverflowed() const {
  if (CompressedLeaf())
    return FHeader.CompressedSize > FBufferSize;
  return FHeader.NumberOfKeys > MaximumKeys();
}

uint8_t TPage::GetDuplicateCount(int keyCounter) const {
  // Only compressed leaves count bytes; other entries have no D or T.
  if (!HasCompressionCounts())
    return 0;
  return Entry(keyCounter)[FKey.KeySize + kDuplicateOffset];
}

uint8_t TPage::GetTrailingCount(int keyCounter) const {
  if (!HasCompressionCounts())
    return 0;
  return Entry(keyCounter)[FKey.KeySize + kTrailingOffset];
}

// Leaves the dirty flag to the caller and does nothing on entries without D and T bytes.
void TPage::SetCounts(int keyCounter, uint8_t duplicates, uint8_t trailing) {
  if (!HasCompressionCounts())
    return;
  BeforeChange();
  uint8_t* entry = Entry(keyCounter);
  entry[FKey.KeySize + kDuplicateOffset] = duplicates;
  entry[FKey.KeySize + kTrailingOffset] = trailing;
}

} // namespace qorvan
