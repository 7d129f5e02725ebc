/*
 * Keeps the named lists of column and index definitions that describe a dataset. Both collections
 * look names up by a linear scan with SameName, refuse duplicates when Add is called, and own
 * their items through pointers, so a returned reference stays good while the list grows and ends
 * when its item is removed. Index lookup by fields first asks the dataset to refresh the list,
 * then compares split name lists.
 */
#include "platform/data/field_defs.h"

#include "platform/data/dataset.h"
#include "platform/data/db_error.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"

#include <algorithm>

namespace platform {

namespace {

// In UTF-8 every byte of a character outside ASCII is 0x80 or higher, so this one test per byte is
// enough.
bool IsAsciiText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool SameName(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  // Names are looked up for every row a report prints, mostly among names of plain letters, digits
  // and underscores: those match ignoring case byte by byte. Only a name with accents needs the
  // collation, which costs a conversion and a collator call per name compared.
  if (IsAsciiText(a) && IsAsciiText(b)) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return qorvan::AsciiLowerChar(x) == qorvan::AsciiLowerChar(y);
           });
  }
  // Both names are converted because the collation call works on 8-bit text. One accented name is
  // enough to bring the pair here.
  return qorvan::CompareTextIgnoreCase(qorvan::Utf8ToCp1252(a), qorvan::Utf8ToCp1252(b)) == 0;
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> result;
  size_t start = 0;
  // The test is <= so that the last piece is handled even when it is empty, and substr accepts a
  // start equal to the length. "A; b;;" gives "A" and "b"; the last pass sets start to size + 1,
  // which ends the loop.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) {
      end = names.size();
    }
    std::string name(qorvan::TrimBlanks(std::string_view(names).substr(start, end - start)));
    if (!name.empty()) {
      result.push_back(name);
    }
    start = end + 1;
  }
  return result;
}

void TFieldDef::SetRequired(bool value) {
  if (value) {
    Attributes.insert(TFieldAttribute::faRequired);
  } else {
    Attributes.erase(TFieldAttribute::faRequired);
  }
}

// Name checks and numbering are left to AddDef, so both ways of adding follow the same rules.
TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  TFieldDef def;
  def.Name = name;
  def.DataType = dataType;
  def.Size = size;
  def.SetRequired(required);
  return AddDef(std::move(def));
}

TFieldDef& TFieldDefs::AddDef(TFieldDef def) {
  if (def.Name.empty()) {
    DatabaseError(msg::FieldNameMissing, FDataSet);
  }
  if (IndexOf(def.Name) >= 0) {
    DatabaseErrorFmt(msg::DuplicateFieldName, def.Name, FDataSet);
  }
  // A number set by the caller is kept. Otherwise it is taken before the item is stored, so the
  // third definition gets 2 + 1 = 3.
  if (def.FieldNo == 0) {
    def.FieldNo = Count() + 1;
  }
  FItems.push_back(std::make_unique<TFieldDef>(std::move(def)));
  Updated = true;
  return *FItems.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (SameName(FItems[i]->Name, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TFieldDef& TFieldDefs::Find(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) {
    // The raise must not return, since the next line would index with -1.
    DatabaseErrorFmt(msg::FieldNotFound, name, FDataSet);
  }
  return *FItems[static_cast<size_t>(i)];
}

void TFieldDefs::Update() {
  if (FDataSet != nullptr) {
    FDataSet->UpdateFieldDefs();
  }
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options,
                           const std::string& descFields) {
  if (IndexOf(name) >= 0) {
    DatabaseErrorFmt(msg::DuplicateIndexName, name, FDataSet);
  }
  // Made through the virtual factory, so a derived collection stores its own definition type here
  // too.
  std::unique_ptr<TIndexDef> def = NewIndexDef();
  def->Name = name;
  def->Fields = fields;
  def->DescFields = descFields;
  def->Options = std::move(options);
  // Naming descending fields switches the option on, even if the caller left it out of `options`.
  if (!descFields.empty()) {
    def->Options.insert(TIndexOption::ixDescending);
  }
  FItems.push_back(std::move(def));
  return *FItems.back();
}

int TIndexDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (SameName(FItems[i]->Name, name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TIndexDef& TIndexDefs::Find(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) {
    DatabaseErrorFmt(msg::IndexNotFound, name, FDataSet);
  }
  return *FItems[static_cast<size_t>(i)];
}

// `index` must lie between 0 and Count() - 1. The definition is destroyed and later ones move down
// by one position.
void TIndexDefs::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
  // Comes first because the dataset may change the list; pointers from an earlier lookup should
  // not be kept across this call.
  Update();
  std::vector<std::string> asked = SplitFieldNames(fields);
  auto usable = [&](const TIndexDef& def) {
    return !def.Has(TIndexOption::ixExpression) &&
           (!caseInsensitive || def.Has(TIndexOption::ixCaseInsensitive));
  };
  // Reads the first n names of both lists, so callers check the sizes beforehand. Order counts:
  // "A;B" does not match "B;A".
  auto sameNames = [](const std::vector<std::string>& a, const std::vector<std::string>& b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!SameName(a[i], b[i])) {
        return false;
      }
    }
    return true;
  };
  // Exact matches get a pass of their own, so asking for "City" finds the index on "City" even
  // when one on "City;Name" stands earlier in the list.
  for (auto& def : FItems) {
    std::vector<std::string> own = SplitFieldNames(def->Fields);
    if (usable(*def) && own.size() == asked.size() && sameNames(own, asked, asked.size())) {
      return def.get();
    }
  }
  for (auto& def : FItems) {
    std::vector<std::string> own = SplitFieldNames(def->Fields);
    // An empty request is refused here, because every index begins with zero names and the first
    // usable one would match.
    if (usable(*def) && !asked.empty() && own.size() >= asked.size() && sameNames(own, asked, asked.size())) {
      return def.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) {
    DatabaseErrorFmt(msg::NoIndexForFields, fields, FDataSet);
  }
  return *def;
}

void TIndexDefs::Update() {
  if (FDataSet != nullptr) {
    FDataSet->UpdateIndexDefs();
  }
}

} // namespace platform
