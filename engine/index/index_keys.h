#pragma once

// The keys of one index: how a record becomes a key and how two keys compare. A key holds, per key
// field in order, a not-null byte (1 with a value, 0 when the field is null, the value part then all
// zeros) and the value's sortable encoding in GetFieldKeySize bytes; a non-unique index appends the
// record ID as 4 sortable bytes, so every key of the index is distinct. RecordID and RecordHash key
// parts are never null. Keys of the full-text index (position 31) are its own 68-byte word keys.
//
// Text parts compare with the table's locale (byte order for locale 0); a field is descending when its
// own flag is set; the index's KeyDescending only tells that every key field is. The description refers to
// the field definitions it was made from, which must outlive it. Stateless apart from that; one thread at a
// time per object.

#include "engine/index/index_definition_rules.h"
#include "engine/index/index_file_format.h"
#include "engine/index/page_tree.h"
#include "engine/storage/data_file_format.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorvan {

// -1, 0 or 1 as the first `length` bytes of `first` and `second` order as unsigned bytes (memcmp's
// order). Inline and in word steps: a descent compares short keys a few dozen times, where a call
// into the library's memcmp costs more than the comparison itself. Reads exactly `length` bytes.
inline int CompareKeyBytes(const uint8_t* first, const uint8_t* second, size_t length) {
  auto order = [](auto a, auto b) {
    if constexpr (std::endian::native == std::endian::little) {
      if constexpr (sizeof(a) == 8) {
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
      } else {
        a = __builtin_bswap32(a);
        b = __builtin_bswap32(b);
      }
    }
    return a < b ? -1 : 1;
  };
  for (; length >= 8; length -= 8, first += 8, second += 8) {
    uint64_t a, b;
    std::memcpy(&a, first, 8);
    std::memcpy(&b, second, 8);
    if (a != b)
      return order(a, b);
  }
  if (length >= 4) {
    uint32_t a, b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    if (a != b)
      return order(a, b);
    length -= 4;
    first += 4;
    second += 4;
  }
  for (; length > 0; --length, ++first, ++second)
    if (*first != *second)
      return *first < *second ? -1 : 1;
  return 0;
}

class TIndexKeyDescription {
public:
  // The index at `indexPos` with `definition`, its key fields found through `lookup` (which must know
  // RecordID and RecordHash as 65535 and 65534 when the key uses them), texts in `localeID`. Key
  // fields that `lookup` does not know are left out of keys and comparisons.
  TIndexKeyDescription(uint8_t indexPos, const TIndexDefinition& definition, const TFieldLookup& lookup,
                       uint32_t localeID);

  uint8_t IndexPos() const { return FIndexPos; }
  uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  bool IsTextIndex() const { return FIndexPos == kTextIndexPos; }
  // Whether two keys order exactly as their bytes do (memcmp over the whole key).
  bool OrdersAsBytes() const { return FBytewise && !IsTextIndex(); }

  // Writes the KeySize bytes of the key of `record` (a record buffer laid out as the data file keeps
  // it). Raises EConvertError for a BCD value that is not valid. Not for the full-text index.
  void GetKeyValues(const uint8_t* record, uint8_t* key) const;
  // The way back from a key of a non-unique index: writes into `record` (laid out as the data file
  // keeps it) the record ID the key ends with and the first `partCount` key fields, each its null
  // byte and value. False when the key cannot give them back: a unique index (no record ID), a part
  // that is hidden or of a type whose key does not hold the value itself (FieldValueFromKey), or a
  // part that is damaged (a null byte other than 0 or 1, a null with value bytes).
  bool PutKeyRecord(const uint8_t* key, size_t partCount, uint8_t* record) const;
  // -1, 0 or 1 over the first `compareLength` bytes (the whole key when 0 or larger).
  int CompareKeys(const uint8_t* first, const uint8_t* second, uint16_t compareLength = 0) const {
    if (OrdersAsBytes() && first != nullptr && second != nullptr)
      return CompareKeyBytes(first, second,
                             compareLength == 0 || compareLength > FKeySize ? FKeySize : compareLength);
    return CompareKeysByParts(first, second, compareLength);
  }
  // Appends to `out` bytes that are equal for two keys of this index exactly when CompareKeys over
  // their key fields (a non-unique index's record ID left out) answers 0: a text under a locale
  // stands as its collation sort key, everything else as its key bytes. Not for the full-text index.
  void AppendEqualityKey(const uint8_t* key, std::string& out) const;
  // Appends to `out` bytes that order as the whole key does under CompareKeys when compared as bytes
  // (memcmp up to the shorter's end): a text under a locale stands as its null byte and collation sort
  // key, a descending part has its bytes inverted, everything else stands as its key bytes. No two
  // keys give runs of which one is the start of the other unless they are equal. Not for the
  // full-text index. With `memo`, a text equal to the one the same part held in the key given last
  // with that memo takes the sort key made for it then (keys that come sorted or grouped repeat their
  // texts); the memo belongs to this description and one thread.
  struct TOrderKeyMemo {
    std::vector<std::string> Texts, SortKeys;
  };
  void AppendOrderKey(const uint8_t* key, std::string& out, TOrderKeyMemo* memo = nullptr) const;
  // The comparison over the whole key, for a page tree of this index.
  TKeyCompare Compare() const;

  struct TKeyPart {
    const TFieldDefinition* Field;
    bool Hidden;     // RecordID or RecordHash: the value has no null byte in the record
    bool Descending; // of this part
    uint16_t Size;   // not-null byte + value
  };
  // The key fields in key order (fields the lookup did not know are left out).
  const std::vector<TKeyPart>& Parts() const { return FParts; }

private:
  int CompareKeysByParts(const uint8_t* first, const uint8_t* second, uint16_t compareLength) const;
  int CompareTextKeys(const uint8_t* first, const uint8_t* second) const;
  // The bytes of a key that hold field values: all of it, less the record ID a non-unique key ends with.
  uint16_t FieldBytes() const;

  uint8_t FIndexPos;
  uint16_t FKeySize;
  bool FKeyUnique;
  bool FKeyCaseInsensitive;
  uint32_t FLocaleID;
  std::vector<TKeyPart> FParts;
  // Every part ascending and compared by its bytes: the whole key then compares as one run of bytes.
  bool FBytewise = true;
};

} // namespace qorvan
