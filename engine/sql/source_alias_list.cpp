// Sorted correlation names and the orders of source tables.

#include "engine/sql/source_alias_list.h"

#include "engine/runtime/locale_compare.h"
#include "engine/sql/source_table.h"

#include <algorithm>

namespace qorvan {

// Keeps names in one vector sorted without regard to case, and supplies two orderings of source
// tables for sorting. Add asks Find for the insertion index, so each insertion keeps the order;
// Find in turn gives right answers only while the vector is sorted by the same comparison that
// Sort uses.
bool TSourceAliasStringList::Find(const std::string& name, size_t& index) const {
  size_t low = 0, high = FNames.size();
  bool found = false;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const int comparison = CompareTextIgnoreCase(FNames[middle], name);
    if (comparison < 0) {
      low = middle + 1;
    } else {
      high = middle;
      if (comparison == 0) {
        found = true;
        // With duplicates allowed a match only lowers the upper bound. In a, B, b, c a search for
        // b matches at 2, then at 1, and ends with index 1.
        if (!FDuplicates) {
          low = middle;
          break;
        }
      }
    }
  }
  index = low;
  return found;
}

size_t TSourceAliasStringList::Add(const std::string& name) {
  size_t index = 0;
  if (Find(name, index) && !FDuplicates)
    return index;
  FNames.insert(FNames.begin() + static_cast<std::ptrdiff_t>(index), name);
  return index;
}

void TSourceAliasStringList::Sort() {
  std::stable_sort(FNames.begin(), FNames.end(), [](const std::string& a, const std::string& b) {
    return CompareTextIgnoreCase(a, b) < 0;
  });
}

bool CompareSourceTableOutputOrder(const TSourceTable* first, const TSourceTable* second) {
  return first->OutputOrder() < second->OutputOrder();
}

bool CompareSourceTableJoinOrder(const TSourceTable* first, const TSourceTable* second) {
  return first->JoinOrder() < second->JoinOrder();
}

} // namespace qorvan
