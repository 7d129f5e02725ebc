/*
 * Keeps lines in a vector and reports changes through two callbacks. The editing methods check
 * their arguments first, then call Changing, alter the vector and call Changed, so a refused edit
 * fires nothing. An update bracket holds a counter and a flag: while the counter is above zero,
 * changes only set the flag, and the last EndUpdate turns it into one OnChange. Sorting, the
 * duplicate check and the search that ignores case share Compare, so they agree on which lines are
 * equal.
 */
#include "platform/data/string_list.h"

#include "platform/data/db_error.h"
#include "platform/data/format_settings.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

const std::string& TStringList::operator[](int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return FItems[static_cast<size_t>(index)];
}

// Both texts are converted to code page 1252 before the comparison under the locale of the default
// format settings.
int TStringList::Compare(const std::string& a, const std::string& b) const {
  return qorvan::CompareLocaleStr(DefaultFormatSettings().LocaleID, qorvan::Utf8ToCp1252(a),
                                  qorvan::Utf8ToCp1252(b), !CaseSensitive);
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && OnChanging) {
    OnChanging(*this);
  }
}

void TStringList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
  } else if (OnChange) {
    OnChange(*this);
  }
}

// Brackets nest: only the outermost one resets the flag and fires OnChanging, which happens even
// if no change follows.
void TStringList::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    FChangedInUpdate = false;
    if (OnChanging) {
      OnChanging(*this);
    }
  }
}

void TStringList::EndUpdate() {
  // A surplus EndUpdate is ignored, so the counter cannot go below zero. OnChange is skipped when
  // nothing changed inside the bracket.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
    FChangedInUpdate = false;
    if (OnChange) {
      OnChange(*this);
    }
  }
}

void TStringList::Set(int index, const std::string& value) {
  (void)(*this)[index];
  if (FSorted) {
    throw std::logic_error("Operation not allowed on sorted list");
  }
  Changing();
  FItems[static_cast<size_t>(index)] = value;
  Changed();
}

int TStringList::Add(const std::string& value) {
  int at = Count();
  if (FSorted) {
    // Finds the first line not less than the value, so an accepted duplicate goes in front of its
    // equals and one look at this line is enough to detect a duplicate.
    auto it =
        std::lower_bound(FItems.begin(), FItems.end(), value,
                         [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    at = static_cast<int>(it - FItems.begin());
    if (it != FItems.end() && Compare(*it, value) == 0) {
      if (Duplicates == TDuplicates::dupIgnore) {
        return at;
      }
      if (Duplicates == TDuplicates::dupError) {
        throw EDatabaseError("String list does not allow duplicates");
      }
    }
  }
  Changing();
  FItems.insert(FItems.begin() + at, value);
  Changed();
  return at;
}

void TStringList::Insert(int index, const std::string& value) {
  if (FSorted) {
    throw std::logic_error("Operation not allowed on sorted list");
  }
  if (index < 0 || index > Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  Changing();
  FItems.insert(FItems.begin() + index, value);
  Changed();
}

void TStringList::Delete(int index) {
  (void)(*this)[index];
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) {
    return;
  }
  Changing();
  FItems.clear();
  Changed();
}

int TStringList::IndexOf(const std::string& value) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    // Case-sensitive search compares bytes, not collation. The scan is linear even in a sorted
    // list.
    if (CaseSensitive ? FItems[i] == value : Compare(FItems[i], value) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string TStringList::Text() const {
  std::string text;
  for (const std::string& line : FItems) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(const std::string& text) {
  // The bracket makes the replacement one change; inside an outer bracket it only raises the
  // counter, and the outer EndUpdate reports it.
  BeginUpdate();
  FItems.clear();
  FChangedInUpdate = true;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      FItems.push_back(text.substr(start));
      break;
    }
    FItems.push_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break: "a\r\nb\n\nc" gives a, b, an empty line and c. A break at the
    // very end adds no empty line, so the result of Text splits back into the same number of
    // lines.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
      ++start;
    }
  }
  // Sorting here does not apply Duplicates, so equal lines in the text all stay, in their original
  // order.
  if (FSorted) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
  }
  EndUpdate();
}

std::string TStringList::DelimitedText(char delimiter) const {
  std::string text;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i > 0) {
      text += delimiter;
    }
    text += FItems[i];
  }
  return text;
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) {
    return;
  }
  // Switching sorting off keeps the present order and fires no event.
  FSorted = value;
  if (value) {
    Changing();
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    Changed();
  }
}

} // namespace platform
