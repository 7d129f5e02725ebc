#pragma once

// Field and index definitions: what a dataset's columns and sort orders are, before field objects
// exist. Names compare without regard to case. Definitions belong to their collection; a collection
// knows its dataset (for error prefixes and for re-describing the fields on Update).

#include "platform/data/db_types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TDataSet;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  int FieldNo = 0;
  TFieldAttributes Attributes;
  bool InternalCalcField = false;
  bool Required() const { return Attributes.count(TFieldAttribute::faRequired) != 0; }
  void SetRequired(bool value);
  bool ReadOnly() const { return Attributes.count(TFieldAttribute::faReadonly) != 0; }
};

// True when two names are equal without regard to case (UTF-8 names, compared as 8-bit text).
bool SameName(const std::string& a, const std::string& b);

class TFieldDefs {
public:
  explicit TFieldDefs(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}

  // Adds a definition; FieldNo becomes its position + 1. An empty name raises "Field name missing",
  // a name already present "Duplicate field name '%s'".
  TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
  TFieldDef& AddDef(TFieldDef def);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef& operator[](int index) { return *FItems.at(static_cast<size_t>(index)); }
  const TFieldDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  int IndexOf(const std::string& name) const;
  // The definition of that name, else "Field '%s' not found".
  TFieldDef& Find(const std::string& name);
  // Makes the dataset describe its fields again when it can (an open or describable dataset).
  void Update();
  bool Updated = false;

private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TFieldDef>> FItems;
};

struct TIndexDef {
  std::string Name;
  std::string Fields;        // field names separated by ';'
  std::string DescFields;    // the fields sorted descending
  std::string CaseInsFields; // the fields compared without regard to case
  TIndexOptions Options;
  virtual ~TIndexDef() = default;
  bool Has(TIndexOption option) const { return Options.count(option) != 0; }
};

class TIndexDefs {
public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr) : FDataSet(dataSet) {}
  virtual ~TIndexDefs() = default;

  // A name already present raises "Duplicate index name '%s'".
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options = {},
                 const std::string& descFields = "");
  // A new definition with no name, fields or options.
  TIndexDef& AddIndexDef() { return *FItems.emplace_back(NewIndexDef()); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TIndexDef& operator[](int index) { return *FItems.at(static_cast<size_t>(index)); }
  const TIndexDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  int IndexOf(const std::string& name) const;
  // The definition, else "Index '%s' not found".
  TIndexDef& Find(const std::string& name);
  void Delete(int index);
  // The index whose fields are exactly `fields`, else the first whose fields begin with them; expression
  // indexes are skipped, and with `caseInsensitive` every index that is not case-insensitive. None:
  // nullptr. FindIndexForFields raises "No index for fields '%s'" instead.
  TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);
  TIndexDef& FindIndexForFields(const std::string& fields);
  // Asks the dataset to refresh the list from its current indexes.
  void Update();

protected:
  // The item a collection of a richer definition class stores; every new item comes from here.
  virtual std::unique_ptr<TIndexDef> NewIndexDef() const { return std::make_unique<TIndexDef>(); }

private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TIndexDef>> FItems;
};

// The names of a ';'-separated list, blanks around each name removed, empty names dropped.
std::vector<std::string> SplitFieldNames(const std::string& names);

} // namespace platform
