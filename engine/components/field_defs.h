#pragma once

// TQORVANFieldDefs: the field definitions a table component creates its table from, with the
// engine's column attributes next to the dataset's (default, minimum and maximum value texts,
// description, character case, BLOB compression). Texts are UTF-8. Owned by the table component.

#include "platform/data/db_types.h"

namespace platform {
class TComponent;
class TDataSet;
} // namespace platform

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

struct TQORVANFieldDef {
  int FieldNo = 0;
  std::string Name;
  platform::TFieldType DataType = platform::ftUnknown;
  int Size = 0;
  bool Required = false;
  std::string DefaultValue, MinValue, MaxValue, Description;
  TFieldCharCase CharCase = TFieldCharCase::fcNoChange;
  uint8_t Compression = 0;

  // Stores the type and gives the size the type's default (texts 20, bytes 16, BCD 4, GUID 38).
  void SetDataType(platform::TFieldType type);
};

// Owned by its table, which is also its dataset (named in its errors); any other owner raises
// EInvalidCast. A copy or an assignment carries the definitions, never the owner.
class TQORVANFieldDefs {
public:
  explicit TQORVANFieldDefs(platform::TComponent* owner = nullptr);
  TQORVANFieldDefs(const TQORVANFieldDefs& other) : FItems(other.FItems) {}
  TQORVANFieldDefs& operator=(const TQORVANFieldDefs& other) {
    FItems = other.FItems;
    return *this;
  }
  platform::TDataSet* DataSet() const { return FDataSet; }

  // "Field name missing" for an empty name; "Invalid field size" for a size the type cannot have
  // (a size of 0 takes the type's default).
  TQORVANFieldDef& Add(const std::string& name, platform::TFieldType dataType, int size = 0,
                       bool required = false, const std::string& defaultValue = "",
                       const std::string& minValue = "", const std::string& maxValue = "",
                       const std::string& description = "",
                       TFieldCharCase charCase = TFieldCharCase::fcNoChange, uint8_t compression = 0);
  // The definition of that name (without regard to case); "Field '%s' not found" when none.
  TQORVANFieldDef& Find(const std::string& name);
  int Count() const { return static_cast<int>(FItems.size()); }
  TQORVANFieldDef& operator[](int index) { return FItems.at(static_cast<size_t>(index)); }
  const TQORVANFieldDef& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }
  void AddDef(TQORVANFieldDef def) { FItems.push_back(std::move(def)); }

private:
  std::vector<TQORVANFieldDef> FItems;
  platform::TDataSet* FDataSet = nullptr;
};

} // namespace qorvan
