/*
 * Keeps strings in the order of one locale and finds them by binary search. The finders differ in
 * the comparison they hand to Search, and Add inserts at the position Find reports, which keeps
 * the list sorted. A change of locale sorts the list again, since Search is only right when the
 * items follow the order it compares by.
 */
#include "engine/core/locale_string_list.h"

#include "engine/core/locale_compare.h"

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
        // Without accepted duplicates this ends the loop, as high is already below middle. With
        // them the search goes on to the left and stops at the first equal item: for b in a, b, b,
        // c it hits 1, tries 0 and returns 1.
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
        // The mark itself is not compared: an item "data*" is matched on its first 4 characters.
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
  int index = 0;
  if (Find(text, index) && FDuplicates == TDuplicates::dupIgnore)
    return index;
  FItems.insert(FItems.begin() + index, std::string(text));
  return index;
}

void TLocaleStringList::Delete(int index) {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
}

void TLocaleStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [this](const std::string& a, const std::string& b) {
    return CompareLocaleStr(FLocaleID, a, b, true) < 0;
  });
}

void TLocaleStringList::SetLocaleID(uint32_t localeID) {
  if (localeID == FLocaleID)
    return;
  FLocaleID = localeID;
  Sort();
}

} // namespace qorvan
