#pragma once

// A sorted list of 8-bit texts ordered by a locale's collation ignoring case (CompareLocaleStr), with
// duplicates ignored by default. Full-text word lists and the component layer's string lists use it.
// Not thread-safe: its owner serialises access.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

enum class TDuplicates { dupIgnore, dupAccept };

class TLocaleStringList {
public:
  TLocaleStringList() = default;
  explicit TLocaleStringList(uint32_t localeID) : FLocaleID(localeID) {}

  uint32_t LocaleID() const { return FLocaleID; }
  // A new locale re-sorts the items.
  void SetLocaleID(uint32_t localeID);

  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises std::out_of_range for an index outside 0 .. Count() - 1.
  const std::string& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& Items() const { return FItems; }

  // Inserts the text at its sorted place and returns its index; with duplicates ignored an equal item
  // already present is kept and its index returned.
  int Add(std::string_view text);
  // As Add, giving a newly inserted item `object`; an equal item already present keeps its own.
  int AddObject(std::string_view text, intptr_t object);

  // The value kept beside each item (0 for items added without one). Raise std::out_of_range for an
  // index outside 0 .. Count() - 1.
  intptr_t Objects(int index) const { return FObjects.at(static_cast<size_t>(index)); }
  void SetObject(int index, intptr_t object) { FObjects.at(static_cast<size_t>(index)) = object; }
  // Raises std::out_of_range for an index outside 0 .. Count() - 1.
  void Delete(int index);
  void Clear() {
    FItems.clear();
    FObjects.clear();
  }

  // Orders the items by the locale (stable, so equal items keep their order).
  void Sort();

  // Binary search. True when an equal item exists; `index` is its position (with duplicates accepted,
  // the first equal item), else the position where the text would be inserted.
  bool Find(std::string_view text, int& index) const;

  // As Find, but an item ending in * matches every text that starts with its other characters.
  bool FindUsingPartials(std::string_view text, int& index) const;

  // As Find, searching from `index` upward and comparing only the first `partialLength` characters.
  bool FindPartial(std::string_view text, int& index, int partialLength) const;

private:
  template <typename Compare> bool Search(int low, Compare compare, int& index) const;

  uint32_t FLocaleID = 0;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  std::vector<std::string> FItems;
  std::vector<intptr_t> FObjects; // one per item
};

} // namespace qorvan
