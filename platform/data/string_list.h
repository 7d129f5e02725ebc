#pragma once

// TStringList: an ordered list of UTF-8 lines with the list's change events. Text joins the lines,
// each followed by CR LF; setting it splits at CR LF, LF or CR. Sorted lists keep their order by the
// locale's collation (case ignored unless CaseSensitive) and treat duplicates by Duplicates.
// OnChanging and OnChange fire around every change, once per BeginUpdate/EndUpdate bracket.

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class TDuplicates { dupAccept, dupIgnore, dupError };

class TStringList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int index) const;
  void Set(int index, const std::string& value);
  // Appends (or, when sorted, places) a line; returns its index. A duplicate in a sorted list is
  // ignored (returning the existing index) or refused with "String list does not allow duplicates".
  int Add(const std::string& value);
  void Insert(int index, const std::string& value);
  void Delete(int index);
  void Clear();
  // The first line equal to `value` (case by CaseSensitive); -1 when none.
  int IndexOf(const std::string& value) const;
  std::string Text() const;
  void SetText(const std::string& text);
  // The lines separated by `delimiter` without a trailing one.
  std::string DelimitedText(char delimiter) const;
  const std::vector<std::string>& Items() const { return FItems; }

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive = false;
  TDuplicates Duplicates = TDuplicates::dupIgnore;

  void BeginUpdate();
  void EndUpdate();
  std::function<void(TStringList&)> OnChanging;
  std::function<void(TStringList&)> OnChange;

private:
  int Compare(const std::string& a, const std::string& b) const;
  void Changing();
  void Changed();
  std::vector<std::string> FItems;
  bool FSorted = false;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

} // namespace platform
