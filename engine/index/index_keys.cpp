/*
 * Builds sortable index keys from records, reads them back and compares them. The constructor
 * resolves the definition into a list of parts and settles whether plain byte order is enough; the
 * other methods walk that list, moving a byte position forward by each part's size. The two Append
 * methods restate a key as bytes that agree with the part-wise comparison, so a change to how
 * parts compare must be made in all of them. Full-text keys have no parts and take a separate
 * comparison.
 */
#include "engine/index/index_keys.h"

#include "engine/runtime/coding.h"
#include "engine/runtime/key_encoding.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/field_value_rules.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace qorvan {

namespace {

constexpr uint16_t kRecordIDKeySize = 4;
// Full-text keys: a 3-byte prefix, the word (61 bytes, zero-terminated), a 4-byte suffix.
constexpr int kTextKeyWordStart = 3;
constexpr int kTextKeyWordLength = 61;
constexpr int kTextKeySuffixStart = kTextKeyWordStart + kTextKeyWordLength;
constexpr int kTextKeySuffixLength = 4;

// Ends at the first zero byte, or at limit when there is none, so a text filling its part needs no
// terminator. The view points into the key and lives no longer than it.
std::string_view TextIn(const uint8_t* bytes, size_t limit) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  const void* end = std::memchr(text, 0, limit);
  return std::string_view(text, end ? static_cast<const char*>(end) - text : limit);
}

// Comparison routines may return any magnitude; callers here promise -1, 0 or 1.
int Sign(int value) {
  return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

TIndexKeyDescription::TIndexKeyDescription(uint8_t indexPos, const TIndexDefinition& definition,
                                           const TFieldLookup& lookup, uint32_t localeID)
    : FIndexPos(indexPos), FKeySize(definition.KeySize), FKeyUnique(definition.KeyUnique),
      FKeyCaseInsensitive(definition.KeyCaseInsensitive), FLocaleID(localeID) {
  // FBytewise stays true on this path, which is why OrdersAsBytes also asks for the index kind.
  if (IsTextIndex())
    return;
  // The stored count is a byte and may reach 255, beyond the 128 slots.
  const int count = std::min<int>(definition.KeyFieldCount, kMaxKeyFields);
  for (int i = 0; i < count; ++i) {
    const uint16_t fieldNum = definition.KeyFields[i];
    const TFieldDefinition* field = lookup ? lookup(fieldNum) : nullptr;
    if (!field)
      continue;
    const bool hidden = fieldNum == kRecordIDField || fieldNum == kRecordHashField;
    const bool descending = definition.KeyDescendingFields[i];
    FParts.push_back({field, hidden, descending, static_cast<uint16_t>(GetFieldKeySize(*field) + 1)});
    // One such part is enough to rule out a plain byte comparison for the whole key.
    if (descending || (FLocaleID != 0 && !hidden && field->DataType == dtString))
      FBytewise = false;
  }
}

uint16_t TIndexKeyDescription::FieldBytes() const {
  // A 13-byte non-unique key has 9 field bytes. The test for less than 4 keeps the subtraction
  // from wrapping.
  return FKeyUnique || FKeySize < kRecordIDKeySize ? FKeySize : FKeySize - kRecordIDKeySize;
}

void TIndexKeyDescription::GetKeyValues(const uint8_t* record, uint8_t* key) const {
  // Null parts are skipped below and rely on this fill: it makes all nulls equal and is what
  // PutKeyRecord checks for.
  std::memset(key, 0, FKeySize);
  const uint16_t fieldBytes = FieldBytes();
  uint32_t position = 0;
  for (const TKeyPart& part : FParts) {
    // A definition whose parts do not fit its key size is damaged: the key keeps what fits.
    if (position + part.Size > fieldBytes)
      break;
    const uint8_t* value = record + part.Field->Offset;
    // A hidden field has no null byte in the record, so its value starts at the offset itself and
    // not one byte later.
    if (part.Hidden || value[0] != 0) {
      key[position] = 1;
      FieldValueToKey(*part.Field, part.Hidden ? value : value + 1, key + position, FLocaleID,
                      FKeyCaseInsensitive);
    }
    position += part.Size;
  }
  // The record ID is placed from the end of the key, so its position does not depend on how many
  // parts were written.
  if (!FKeyUnique && FKeySize >= kRecordIDKeySize)
    IntegerToKey(GetInt32(record + record_layout::kRecordID), key + FKeySize - kRecordIDKeySize);
}

// Fields are written as the walk goes, so after a false result the record may already hold some of
// them and must not be used.
bool TIndexKeyDescription::PutKeyRecord(const uint8_t* key, size_t partCount, uint8_t* record) const {
  if (FKeyUnique || IsTextIndex() || FKeySize < kRecordIDKeySize || partCount > FParts.size())
    return false;
  const uint16_t fieldBytes = FieldBytes();
  uint32_t position = 0;
  for (size_t i = 0; i < partCount; ++i) {
    const TKeyPart& part = FParts[i];
    if (part.Hidden || position + part.Size > fieldBytes)
      return false;
    const uint8_t* keyPart = key + position;
    uint8_t* field = record + part.Field->Offset;
    if (keyPart[0] > 1)
      return false;
    if (keyPart[0] == 0) {
      // A null part is all zeros, as GetKeyValues writes it.
      if (std::any_of(keyPart + 1, keyPart + part.Size, [](uint8_t byte) { return byte != 0; }))
        return false;
      std::memset(field, 0, part.Field->DataSize + 1u);
    } else {
      if (!FieldValueFromKey(*part.Field, keyPart, field + 1))
        return false;
      field[0] = 1;
    }
    position += part.Size;
  }
  PutInt32(record + record_layout::kRecordID, IntegerFromKey(key + FKeySize - kRecordIDKeySize));
  return true;
}

void TIndexKeyDescription::AppendEqualityKey(const uint8_t* key, std::string& out) const {
  const uint16_t fieldBytes = FieldBytes();
  uint32_t position = 0;
  for (const TKeyPart& part : FParts) {
    if (position + part.Size > fieldBytes)
      break;
    const uint8_t* bytes = key + position;
    // The null byte stays in front of the sort key to keep a null apart from an empty text.
    // Descending flags play no part, since only equality matters here.
    if (FLocaleID != 0 && !part.Hidden && part.Field->DataType == dtString) {
      out.push_back(static_cast<char>(bytes[0]));
      AppendLocaleSortKey(FLocaleID, TextIn(bytes + 1, part.Size - 1u), false, out);
    } else {
      out.append(reinterpret_cast<const char*>(bytes), part.Size);
    }
    position += part.Size;
  }
}

void TIndexKeyDescription::AppendOrderKey(const uint8_t* key, std::string& out, TOrderKeyMemo* memo) const {
  // The parts as CompareKeysByParts walks them over a whole key, each turned into bytes of its order:
  // a collation sort key ends in its only zero byte, so no text's run is the start of another's.
  uint32_t position = 0;
  if (memo != nullptr && memo->Texts.size() != FParts.size()) {
    memo->Texts.assign(FParts.size(), std::string());
    memo->SortKeys.assign(FParts.size(), std::string());
  }
  for (size_t index = 0; index < FParts.size(); ++index) {
    const TKeyPart& part = FParts[index];
    if (position >= FKeySize)
      break;
    const uint8_t* bytes = key + position;
    const size_t start = out.size();
    const uint32_t size = std::min<uint32_t>(part.Size, FKeySize - position);
    if (FLocaleID != 0 && !part.Hidden && part.Field->DataType == dtString) {
      out.push_back(static_cast<char>(bytes[0]));
      if (size > 1) {
        const std::string_view text = TextIn(bytes + 1, size - 1u);
        if (memo == nullptr) {
          AppendLocaleSortKey(FLocaleID, text, false, out);
        } else {
          // An empty sort key marks an entry not made yet. Without that test, an empty first text
          // would match the fresh memo and add no sort key.
          if (memo->Texts[index] != text || memo->SortKeys[index].empty()) {
            memo->Texts[index].assign(text);
            memo->SortKeys[index].clear();
            AppendLocaleSortKey(FLocaleID, text, false, memo->SortKeys[index]);
          }
          out += memo->SortKeys[index];
        }
      }
    } else {
      out.append(reinterpret_cast<const char*>(bytes), size);
    }
    // Inverting turns 0x41 into 0xBE and so reverses the order. The null byte is included, which
    // puts nulls last in a descending part and first in an ascending one.
    if (part.Descending)
      for (size_t i = start; i < out.size(); ++i)
        out[i] = static_cast<char>(~static_cast<uint8_t>(out[i]));
    position += size;
  }
  // What follows the parts, such as the record ID of a non-unique key, stays ascending even when
  // every part is descending.
  if (position < FKeySize)
    out.append(reinterpret_cast<const char*>(key + position), FKeySize - position);
}

int TIndexKeyDescription::CompareKeysByParts(const uint8_t* first, const uint8_t* second,
                                             uint16_t compareLength) const {
  if (IsTextIndex())
    return CompareTextKeys(first, second);
  int left = compareLength == 0 || compareLength > FKeySize ? FKeySize : compareLength;
  if (FBytewise) {
    // CompareKeys answers for two non-null keys of such an index itself. A null first key orders
    // after the second, even if that is null too.
    if (first == nullptr)
      return 1;
    if (second == nullptr)
      return -1;
    return Sign(std::memcmp(first, second, static_cast<size_t>(left)));
  }
  int position = 0;
  for (const TKeyPart& part : FParts) {
    if (left <= 0)
      return 0;
    if (FLocaleID != 0 && !part.Hidden && part.Field->DataType == dtString) {
      int result = CompareBytes(first + position, second + position, 1, part.Descending);
      if (result != 0)
        return result;
      // A shortened comparison may end inside a text; then only the characters within the given
      // length are compared.
      const int characters = std::min<int>(part.Size - 1, left - 1);
      if (characters > 0) {
        result = Sign(CompareLocaleStr(FLocaleID, TextIn(first + position + 1, characters),
                                       TextIn(second + position + 1, characters), false));
        if (result != 0)
          return part.Descending ? -result : result;
      }
      position += characters + 1;
      left -= characters + 1;
      continue;
    }
    const int size = std::min<int>(part.Size, left);
    const int result =
        CompareBytes(first + position, second + position, static_cast<uint16_t>(size), part.Descending);
    if (result != 0)
      return result;
    position += size;
    left -= size;
  }
  return left > 0 ? CompareBytes(first + position, second + position, static_cast<uint16_t>(left)) : 0;
}

// The prefix and suffix compare as bytes and only the word by locale, with each step deciding only
// when those before it are equal.
int TIndexKeyDescription::CompareTextKeys(const uint8_t* first, const uint8_t* second) const {
  int result = CompareBytes(first, second, kTextKeyWordStart);
  if (result != 0)
    return result;
  result = Sign(CompareLocaleStr(FLocaleID, TextIn(first + kTextKeyWordStart, kTextKeyWordLength),
                                 TextIn(second + kTextKeyWordStart, kTextKeyWordLength), false,
                                 kTextKeyWordLength));
  if (result != 0)
    return result;
  return CompareBytes(first + kTextKeySuffixStart, second + kTextKeySuffixStart, kTextKeySuffixLength);
}

// The function keeps a pointer to this object, which must stay in place for as long as a tree uses
// it.
TKeyCompare TIndexKeyDescription::Compare() const {
  return [this](const uint8_t* first, const uint8_t* second) { return CompareKeys(first, second); };
}

} // namespace qorvan
