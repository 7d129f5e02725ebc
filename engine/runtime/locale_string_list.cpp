/*
 * Keeps texts sorted by a locale's collation, with a second vector holding one object per text at
 * the same position. The lookups share one binary search that takes the comparison as a parameter,
 * and adding inserts at the position it reports. The search needs the items in the current
 * locale's order, so a change of locale sorts them again.
 */
#include "engine/runtime/locale_string_list.h"

#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <stdexcept>

namespace qorvan {

template <typename Compare> bool TLocaleStringList::Search(int low, Compare compare, int& index) const {
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int result = compare(FItems[static_cast<size_t>(middle)]);
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (result == 0) {
        found = true;
        // With duplicates accepted the search goes on below the match to reach the first equal
        // item: among three equal items it tries 1, then 0, and ends with index 0. Otherwise `low`
        // passes `high` here and the loop ends on the match.
        if (FDuplicates != TDuplicates::dupAccept)
          low = middle;
      }
    }
  }
  index = low;
  return found;
}

bool TLocaleStringList::Find(std::string_view text, int& index) const {
  return Search(
      0, [&](const std::string& item) { return CompareLocaleStr(FLocaleID, item, text, true); }, index);
}

bool TLocaleStringList::FindUsingPartials(std::string_view text, int& index) const {
  return Search(
      0,
      [&](const std::string& item) {
        // "run*" is compared by its first three characters only, leaving out the star.
        if (!item.empty() && item.back() == '*')
          return CompareLocaleStr(FLocaleID, item, text, true, static_cast<int>(item.size()) - 1);
        return CompareLocaleStr(FLocaleID, item, text, true);
      },
      index);
}

bool TLocaleStringList::FindPartial(std::string_view text, int& index, int partialLength) const {
  return Search(
      std::max(index, 0),
      [&](const std::string& item) { return CompareLocaleStr(FLocaleID, item, text, true, partialLength); },
      index);
}

int TLocaleStringList::Add(std::string_view text) {
  return AddObject(text, 0);
}

int TLocaleStringList::AddObject(std::string_view text, intptr_t object) {
  int index = 0;
  // Find comes first in the condition because the insertion below needs `index` in either mode. An
  // accepted duplicate goes in before its equals.
  if (Find(text, index) && FDuplicates == TDuplicates::dupIgnore)
    return index;
  FItems.insert(FItems.begin() + index, std::string(text));
  FObjects.insert(FObjects.begin() + index, object);
  return index;
}

void TLocaleStringList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
  FObjects.erase(FObjects.begin() + index);
}

void TLocaleStringList::Sort() {
  // Sorts positions so that each item's object moves with it.
  std::vector<size_t> order(FItems.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    return CompareLocaleStr(FLocaleID, FItems[a], FItems[b], true) < 0;
  });
  std::vector<std::string> items;
  std::vector<intptr_t> objects;
  items.reserve(order.size());
  objects.reserve(order.size());
  // Texts are moved out only now, since the sort above still compares them in place.
  for (size_t i : order) {
    items.push_back(std::move(FItems[i]));
    objects.push_back(FObjects[i]);
  }
  FItems = std::move(items);
  FObjects = std::move(objects);
}

void TLocaleStringList::SetLocaleID(uint32_t localeID) {
  if (localeID == FLocaleID)
    return;
  FLocaleID = localeID;
  Sort();
}

} // namespace qorvan
