#pragma once

// TSourceAliasStringList: a sorted list of table correlation names compared ignoring case under the
// user's locale, and the two orders of source tables (as written, and as joined).

#include <string>
#include <vector>

namespace qorvan {

class TSourceTable;

class TSourceAliasStringList {
public:
  explicit TSourceAliasStringList(bool duplicates = false) : FDuplicates(duplicates) {}

  // Binary search: whether the name is present, and the index where it is or would be inserted.
  // With duplicates the index is the first of the equal entries; without, the first equal entry met.
  bool Find(const std::string& name, size_t& index) const;
  // Inserts in order (an equal name is refused without duplicates); returns the index.
  size_t Add(const std::string& name);
  void Sort();
  const std::vector<std::string>& Names() const { return FNames; }
  size_t Count() const { return FNames.size(); }

private:
  bool FDuplicates;
  std::vector<std::string> FNames;
};

// List comparers of source tables: ascending output order, ascending join order.
bool CompareSourceTableOutputOrder(const TSourceTable* first, const TSourceTable* second);
bool CompareSourceTableJoinOrder(const TSourceTable* first, const TSourceTable* second);

} // namespace qorvan
