// Packing and unpacking of index pages. Every count, D and T byte read from a block is checked
// against the block and the key size before it is used.

#include "engine/index/index_page.h"
#include "engine/runtime/coding.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// Smallest number of bytes an entry of a compressed leaf takes on disk (a D or T byte, no key bytes
// and the record number); bounds the number of keys a block can claim.
constexpr uint32_t kMinPackedEntry = 5;

// Copies a few bytes in 8-byte steps: the entries are small and of one size per index, and a general
// copy of a size only known at run time costs more than the bytes themselves.
inline void CopyEntryBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
  while (count >= 8) {
    std::memcpy(to, from, 8);
    to += 8;
    from += 8;
    count -= 8;
  }
  while (count > 0) {
    *to++ = *from++;
    --count;
  }
}

} // namespace

bool TPage::Read(const uint8_t* block, size_t blockSize) {
  DropCountSum();
  FIsDirty = false;
  // Bytes this page did not write may hold what Encode would not give back (a tail not zero).
  FWatchFirstChange = false;
  if (blockSize < size_t(FBufferSize) + kPageHeaderSize) {
    Initialize(FKey);
    return false;
  }
  FHeader.PageType = block[kPageTypeOffset];
  FHeader.NumberOfKeys = GetFixed16(block + kPageNumberOfKeysOffset);
  FHeader.LeftNumber = GetInt32(block + kPageLeftNumberOffset);
  FHeader.RightNumber = GetInt32(block + kPageRightNumberOffset);
  FHeader.CompressedSize = GetFixed16(block + kPageCompressedSizeOffset);
  const uint8_t* entries = block + kPageHeaderSize;
  if (FHeader.PageType < ptData && !CompressedLeaf() && FKey.KeySize > 0 &&
      FKey.KeySize <= kMaxIndexKeySize) {
    // Held as on disk.
    FStride = StrideFor(FHeader.PageType);
    const size_t bytes = size_t(FHeader.NumberOfKeys) * FStride;
    if (bytes > FBufferSize) {
      Initialize(FKey);
      return false;
    }
    // A cache charges a page by the memory it holds. An upper page stays cached: one that had room
    // for far more entries takes memory of its own size (a quarter more is kept, to spare an
    // allocation). A leaf soon leaves the cache, its room going to the next page read: it keeps up
    // to twice its bytes rather than an allocation for nearly every read.
    if (FBuffer.capacity() > (IsLeaf() ? 2 * bytes : bytes + bytes / 4))
      FBuffer = std::vector<uint8_t>(entries, entries + bytes);
    else
      FBuffer.assign(entries, entries + bytes);
    return true;
  }
  if (FHeader.PageType < ptData)
    FStride = StrideFor(FHeader.PageType);
  const bool compressed = CompressedLeaf() && FHeader.NumberOfKeys > 0;
  if (!Unpack(entries, FBufferSize)) {
    const TPageKeyAttributes attributes = FKey;
    Initialize(attributes);
    return false;
  }
  if (FBuffer.capacity() > FBuffer.size() + FBuffer.size() / 4)
    FBuffer.shrink_to_fit();
  if (compressed)
    CountUnpack();
  return true;
}

void TPage::WatchFirstChangeIfEncoded(const uint8_t* block, size_t blockSize) {
  // A compressed leaf or a data page would have to be packed again to compare; the header's fields
  // are its bytes, the entries are copied as they are, so only the tail is left to prove.
  if (!Packed() || blockSize < size_t(FBufferSize) + kPageHeaderSize)
    return;
  const size_t used = kPageHeaderSize + HeldEntryBytes();
  if (used != kPageHeaderSize + FBuffer.size() || used > blockSize)
    return;
  // Zero when the first byte is and every byte equals the one before it; memcmp is the fast scan.
  const uint8_t* tail = block + used;
  const size_t count = blockSize - used;
  FWatchFirstChange = count == 0 || (tail[0] == 0 && std::memcmp(tail, tail + 1, count - 1) == 0);
}

size_t TPage::BytesRead(const uint8_t* block, size_t available, size_t blockSize,
                        const TPageKeyAttributes& key) {
  if (available < kPageHeaderSize || key.KeySize == 0 || key.KeySize > kMaxIndexKeySize)
    return blockSize;
  const uint8_t type = block[kPageTypeOffset];
  const bool leaf = type == ptExternal || type == ptRootExternal;
  if (type >= ptData || (leaf && key.KeyCompressionType != kcNone))
    return blockSize;
  const size_t bytes =
      kPageHeaderSize + size_t(GetFixed16(block + kPageNumberOfKeysOffset)) * StrideOf(type, key);
  return std::min(bytes, blockSize);
}

size_t TPage::LeafBytesOnDisk(int32_t keys, const TPageKeyAttributes& key) {
  if (keys <= 0 || key.KeySize == 0 || key.KeySize > kMaxIndexKeySize || key.KeyCompressionType != kcNone)
    return 0;
  return kPageHeaderSize + size_t(keys) * StrideOf(ptExternal, key);
}

void TPage::PutHeader(uint8_t* block) const {
  block[kPageTypeOffset] = FHeader.PageType;
  PutFixed16(block + kPageNumberOfKeysOffset, FHeader.NumberOfKeys);
  PutInt32(block + kPageLeftNumberOffset, FHeader.LeftNumber);
  PutInt32(block + kPageRightNumberOffset, FHeader.RightNumber);
  PutFixed16(block + kPageCompressedSizeOffset, FHeader.CompressedSize);
}

size_t TPage::HeldEntryBytes() const {
  // Only a page left overflowed by a failed insertion holds more than fit; it is written short, whole
  // entries only, and reads back as damaged.
  const size_t whole = std::min<size_t>(FHeader.NumberOfKeys, FBufferSize / FStride);
  return std::min(whole * FStride, FBuffer.size());
}

void TPage::Write(uint8_t* block, size_t blockSize) {
  Encode(block, blockSize);
  FIsDirty = false;
  FWatchFirstChange = true;
}

void TPage::Encode(uint8_t* block, size_t blockSize) const {
  PutHeader(block);
  size_t written = 0;
  if (blockSize >= size_t(FBufferSize) + kPageHeaderSize) {
    uint8_t* entries = block + kPageHeaderSize;
    if (FHeader.PageType < ptData && !CompressedLeaf()) {
      // The entries are held as on disk.
      written = HeldEntryBytes();
      if (written > 0)
        std::memcpy(entries, FBuffer.data(), written);
    } else {
      written = Pack(entries);
    }
    written += kPageHeaderSize;
  } else {
    written = std::min<size_t>(blockSize, kPageHeaderSize);
  }
  std::memset(block + written, 0, blockSize - written);
}

int64_t TPage::WriteHeader(uint8_t* header, size_t blockSize) {
  if (blockSize < size_t(FBufferSize) + kPageHeaderSize || !Packed())
    return -1;
  PutHeader(header);
  FIsDirty = false;
  // These bytes go where the caller puts them, not necessarily to the page's block on disk.
  FWatchFirstChange = false;
  return static_cast<int64_t>(HeldEntryBytes());
}

// Packs a compressed leaf (or copies a data page) while the entries fit in the page. Only a page left
// overflowed by a failed insertion can run out of room; it is then written short and reads back as
// damaged rather than spilling.
size_t TPage::Pack(uint8_t* data) const {
  if (FHeader.PageType == ptData) {
    const size_t bytes = std::min<size_t>(FBuffer.size(), FBufferSize);
    if (bytes > 0)
      std::memcpy(data, FBuffer.data(), bytes);
    return bytes;
  }
  const uint32_t keySize = FKey.KeySize;
  size_t pos = 0;
  for (int k = 1; k <= FHeader.NumberOfKeys; ++k) {
    const uint32_t size = EntryDiskSize(k);
    if (pos + size > FBufferSize)
      break;
    const uint8_t* entry = Entry(k);
    uint8_t* out = data + pos;
    const uint8_t type = FKey.KeyCompressionType;
    const uint32_t d = type == kcTrailingByte ? 0 : GetDuplicateCount(k);
    const uint32_t t = type == kcDuplicateByte ? 0 : GetTrailingCount(k);
    if (type != kcTrailingByte)
      *out++ = static_cast<uint8_t>(d);
    if (type != kcDuplicateByte)
      *out++ = static_cast<uint8_t>(t);
    // The record ID suffix of a non-unique key stays stored when zeros before it are left out.
    const bool suffixed = !FKey.KeyUnique && t > 0 && keySize - d >= 5;
    const uint32_t bodyEnd = suffixed ? keySize - 4 - t : keySize - t;
    CopyEntryBytes(out, entry + d, bodyEnd - d);
    out += bodyEnd - d;
    if (suffixed) {
      std::memcpy(out, entry + keySize - 4, 4);
      out += 4;
    }
    std::memcpy(out, entry + keySize, 4);
    pos += size;
  }
  return pos;
}

bool TPage::Unpack(const uint8_t* data, size_t size) {
  const uint8_t type = FHeader.PageType;
  const uint32_t n = FHeader.NumberOfKeys;
  if (type > ptData)
    return false;
  if (type == ptData) {
    FBuffer.assign(data, data + std::min<size_t>(size, FBufferSize));
    return true;
  }
  FBuffer.clear();
  if (n == 0)
    return true;
  const uint32_t keySize = FKey.KeySize;
  if (keySize == 0 || keySize > kMaxIndexKeySize)
    return false;
  const uint8_t compression = FKey.KeyCompressionType;
  // Entries at a fixed stride are taken as they are by Read; what comes here is a compressed leaf.
  if (!CompressedLeaf())
    return false;
  if (compression > kcFull || size_t(n) * kMinPackedEntry > size)
    return false;
  ResizeEntries(static_cast<uint16_t>(n));
  size_t pos = 0;
  auto take = [&](size_t count) -> const uint8_t* {
    if (pos + count > size)
      return nullptr;
    const uint8_t* at = data + pos;
    pos += count;
    return at;
  };
  for (uint32_t k = 1; k <= n; ++k) {
    uint8_t* entry = Entry(k);
    uint32_t d = 0;
    uint32_t t = 0;
    if (compression != kcTrailingByte) {
      const uint8_t* b = take(1);
      if (!b)
        return false;
      d = k == 1 ? 0 : *b;
    }
    if (compression != kcDuplicateByte) {
      const uint8_t* b = take(1);
      if (!b)
        return false;
      t = *b;
    }
    if (d > keySize || t > keySize || d + t > keySize)
      return false;
    if (d > 0)
      CopyEntryBytes(entry, Entry(k - 1), d);
    const bool suffixed = !FKey.KeyUnique && t > 0 && keySize - d >= 5;
    if (suffixed && d + t + 4 > keySize)
      return false;
    const uint32_t bodyEnd = suffixed ? keySize - 4 - t : keySize - t;
    const uint8_t* body = take(bodyEnd - d);
    if (!body)
      return false;
    CopyEntryBytes(entry + d, body, bodyEnd - d);
    std::memset(entry + bodyEnd, 0, t);
    if (suffixed) {
      const uint8_t* suffix = take(4);
      if (!suffix)
        return false;
      std::memcpy(entry + keySize - 4, suffix, 4);
    }
    const uint8_t* record = take(4);
    if (!record)
      return false;
    std::memcpy(entry + keySize, record, 4);
    entry[keySize + 8] = static_cast<uint8_t>(compression == kcTrailingByte ? 0 : d);
    entry[keySize + 9] = static_cast<uint8_t>(compression == kcDuplicateByte ? 0 : t);
  }
  return pos == FHeader.CompressedSize;
}

} // namespace qorvan
