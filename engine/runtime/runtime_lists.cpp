/*
 * Copies pointer lists without taking over what the pointers refer to, compares word lists in
 * order, and masks bytes in place.
 */
#include "engine/runtime/runtime_lists.h"

#include "engine/runtime/locale_compare.h"

namespace qorvan {

void CopyPointerList(const std::vector<void*>& source, std::vector<void*>& destination) {
  destination.reserve(source.capacity());
  destination.assign(source.begin(), source.end());
}

bool SameWordLists(uint32_t localeID, const std::vector<std::string>* a, const std::vector<std::string>* b) {
  // A missing list differs from an empty one.
  if (a == nullptr || b == nullptr)
    return a == b;
  if (a->size() != b->size())
    return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (CompareLocaleStr(localeID, (*a)[i], (*b)[i], true) != 0)
      return false;
  return true;
}

void ScrambleBuffer(uint8_t* buffer, size_t length, uint32_t first, uint32_t second) {
  for (size_t i = 0; i < length; ++i) {
    const auto index = static_cast<uint32_t>(i);
    // Unsigned wrap-around keeps the second mask valid once the index passes it: with second 3 and
    // index 4 it is 255.
    buffer[i] = static_cast<uint8_t>(buffer[i] ^ ((first + index) & 0xFF) ^ ((second - index) & 0xFF));
  }
}

} // namespace qorvan
