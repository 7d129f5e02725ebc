#pragma once

// Searches over the leading part of a key: the compare length of a search over the first key fields
// (with an optional partial length on the next one), and the lowest and highest fill that turn such
// a leading part into the smallest and largest key that begins with it (the bounds of a leading-part
// search or of a range). Texts take the locale's first or last character in collation order, other
// parts 0 or 255; descending parts the other way round; the record ID after the key fields 0 or 255.
// Stateless; any thread.

#include "engine/index/index_keys.h"
#include "engine/runtime/locale_list.h"

#include <cstdint>

namespace qorvan {

// (partialLength > 0 ? partialLength + 1 : 0) + the part sizes (not-null byte + value) of the first
// fieldCount key fields, at most the key size.
int KeyCompareLength(const TIndexKeyDescription& keys, int fieldCount, int partialLength);

// Replace every key byte from compareLength on (compareLength 0 fills the whole key).
void FillKeyLow(const TIndexKeyDescription& keys, uint8_t* key, int compareLength,
                const TLocaleCharMap& charMap);
void FillKeyHigh(const TIndexKeyDescription& keys, uint8_t* key, int compareLength,
                 const TLocaleCharMap& charMap);

} // namespace qorvan
