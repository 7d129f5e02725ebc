#pragma once

// TQORVANFieldDefs: the field definitions a table component creates its table from, with the
// engine's column attributes next to the dataset's (default, minimum and maximum value texts,
// description, character case, BLOB compression). Texts are UTF-8. Owned by the table component.
// Each definition knows its collection; a definition copied out of one belongs to none.

#include "platform/data/db_types.h"
#include "platform/data/field_class.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TComponent;
class TDataSet;
class TField;
struct TFieldDef;
} // namespace platform

namespace qorvan {

enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

class TQORVANFieldDefs;

struct TQORVANFieldDef {
  TQORVANFieldDef() = default;
  // A copy carries the values, never the collection.
  TQORVANFieldDef(const TQORVANFieldDef& other);
  TQORVANFieldDef& operator=(const TQORVANFieldDef& other);

  int FieldNo = 0;
  std::string Name;
  platform::TFieldType DataType = platform::ftUnknown;
  int Size = 0;
  platform::TFieldAttributes Attributes;
  std::string DefaultValue, MinValue, MaxValue, Description;
  TFieldCharCase CharCase = TFieldCharCase::fcNoChange;
  uint8_t Compression = 0;

  bool Required() const { return Attributes.count(platform::TFieldAttribute::faRequired) != 0; }
  void SetRequired(bool value);
  // Stores the type and gives the size the type's default (texts 20, bytes 16, BCD 4, GUID 38).
  void SetDataType(platform::TFieldType type);
  // Stores the size, then refuses one the type cannot have ("Invalid field size") when both are set.
  void SetSize(int size);
  TQORVANFieldDefs* Collection() const { return FCollection; }
  // The class of field the dataset makes for DataType; none outside a collection or for a type the
  // dataset has no field for.
  const platform::TFieldClass* FieldClass() const;
  // A persistent field of the collection's dataset (which must be closed) made from this definition:
  // named `fieldName` (empty: the definition's name), with its size, Required, ReadOnly and fixed
  // width; "Field '%s' is of an unknown type" when FieldClass is none, "Missing DataSet property"
  // without a dataset. A failed step leaves the dataset's fields as they were.
  platform::TField& CreateField(const std::string& fieldName = "") const;
  // From a dataset's definition: number, name, type (and its default size), size and attributes; the
  // engine attributes keep their values. From an engine definition: every value. A size the type
  // cannot have is refused ("Invalid field size") and leaves the definition as it was.
  void Assign(const platform::TFieldDef& source);
  void Assign(const TQORVANFieldDef& source);
  // Number, name, type, size and attributes; precision 0, not an internal calculated field.
  void AssignTo(platform::TFieldDef& dest) const;

private:
  friend class TQORVANFieldDefs;
  void CopyValues(const TQORVANFieldDef& other);
  void AssignDataSetValues(int fieldNo, const std::string& name, platform::TFieldType type, int size,
                           const platform::TFieldAttributes& attributes);
  TQORVANFieldDefs* FCollection = nullptr;
};

// Owned by its table, which is also its dataset (named in its errors); any other owner raises
// EInvalidCast. A copy or an assignment carries the definitions, never the owner.
class TQORVANFieldDefs {
public:
  explicit TQORVANFieldDefs(platform::TComponent* owner = nullptr);
  TQORVANFieldDefs(const TQORVANFieldDefs& other);
  TQORVANFieldDefs& operator=(const TQORVANFieldDefs& other);
  platform::TDataSet* DataSet() const { return FDataSet; }

  // "Field name missing" for an empty name; "Invalid field size" for a size the type cannot have
  // (a size of 0 takes the type's default). A refused definition is not added.
  TQORVANFieldDef& Add(const std::string& name, platform::TFieldType dataType, int size = 0,
                       bool required = false, const std::string& defaultValue = "",
                       const std::string& minValue = "", const std::string& maxValue = "",
                       const std::string& description = "",
                       TFieldCharCase charCase = TFieldCharCase::fcNoChange, uint8_t compression = 0);
  // A new empty definition at the end, or at `insertPos` (0 .. Count; else "List index out of bounds").
  TQORVANFieldDef& AddFieldDef();
  TQORVANFieldDef& InsertFieldDef(int insertPos);
  // The definition of that name (without regard to case); "Field '%s' not found" when none.
  TQORVANFieldDef& Find(const std::string& name);
  int Count() const { return static_cast<int>(FItems.size()); }
  TQORVANFieldDef& operator[](int index) { return *FItems.at(static_cast<size_t>(index)); }
  const TQORVANFieldDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  // The item setter: the definition at `index` takes the values of `value`.
  void SetFieldDef(int index, const TQORVANFieldDef& value) { (*this)[index].Assign(value); }
  void Clear() { FItems.clear(); }
  // A copy of `def` at the end, unchecked.
  void AddDef(const TQORVANFieldDef& def) { Place(std::make_unique<TQORVANFieldDef>(def), FItems.size()); }

private:
  TQORVANFieldDef& Place(std::unique_ptr<TQORVANFieldDef> def, size_t pos);

  std::vector<std::unique_ptr<TQORVANFieldDef>> FItems;
  platform::TDataSet* FDataSet = nullptr;
};

} // namespace qorvan
