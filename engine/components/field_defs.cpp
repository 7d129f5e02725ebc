/*
 * Holds a table's column definitions and turns them into dataset fields or plain dataset
 * definitions. A definition joins the collection through Place or through the collection's
 * assignment; both set the back pointer that FieldClass and CreateField follow to reach the
 * dataset. Adding a definition runs it through the type and size rules first, while AddDef and the
 * collection's assignment take values as they are.
 */
#include "engine/components/field_defs.h"

#include "engine/components/engine_mappings.h"
#include "engine/components/table.h"
#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"

namespace qorvan {

using namespace platform;

TQORVANFieldDef::TQORVANFieldDef(const TQORVANFieldDef& other) {
  CopyValues(other);
}

TQORVANFieldDef& TQORVANFieldDef::operator=(const TQORVANFieldDef& other) {
  CopyValues(other);
  return *this;
}

// FCollection is not copied, so a definition that is assigned to stays in its own collection.
// Assign lists the engine attributes separately, so a new attribute has to be added in both
// places.
void TQORVANFieldDef::CopyValues(const TQORVANFieldDef& other) {
  FieldNo = other.FieldNo;
  Name = other.Name;
  DataType = other.DataType;
  Size = other.Size;
  Attributes = other.Attributes;
  DefaultValue = other.DefaultValue;
  MinValue = other.MinValue;
  MaxValue = other.MaxValue;
  Description = other.Description;
  CharCase = other.CharCase;
  Compression = other.Compression;
}

void TQORVANFieldDef::SetRequired(bool value) {
  if (value)
    Attributes.insert(TFieldAttribute::faRequired);
  else
    Attributes.erase(TFieldAttribute::faRequired);
}

// Overwrites any earlier size, so a caller with a size of its own must set it afterwards: ftString
// followed by SetSize(50) ends at 50, the other order ends at 20.
void TQORVANFieldDef::SetDataType(TFieldType type) {
  DataType = type;
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
    Size = 20;
    break;
  case ftBytes:
  case ftVarBytes:
    Size = 16;
    break;
  case ftBCD:
    Size = 4;
    break;
  case ftGuid:
    Size = 38;
    break;
  case ftArray:
    Size = 10;
    break;
  default:
    Size = 0;
    break;
  }
}

void TQORVANFieldDef::SetSize(int size) {
  Size = size;
  if (DataType != ftUnknown && Size != 0)
    CheckFieldSize(DataType, Size);
}

const TFieldClass* TQORVANFieldDef::FieldClass() const {
  return FCollection != nullptr ? DefaultFieldClass(DataType) : nullptr;
}

TField& TQORVANFieldDef::CreateField(const std::string& fieldName) const {
  TDataSet* dataSet = FCollection != nullptr ? FCollection->DataSet() : nullptr;
  // Outside a collection FieldClass is null whatever the type, so such a definition fails here.
  // The next check is reached for a definition whose collection has no dataset.
  if (FieldClass() == nullptr)
    DatabaseErrorFmt(msg::FieldTypeUnknown, Name, dataSet);
  if (dataSet == nullptr)
    DatabaseError(msg::NoDataSet);
  TField& field = dataSet->CreateField(fieldName.empty() ? Name : fieldName, DataType, Size);
  field.SetRequired(Required());
  field.SetReadOnly(Attributes.count(TFieldAttribute::faReadonly) != 0);
  field.SetFixedChar(Attributes.count(TFieldAttribute::faFixed) != 0 || DataType == ftFixedChar);
  return field;
}

void TQORVANFieldDef::AssignDataSetValues(int fieldNo, const std::string& name, TFieldType type, int size,
                                          const TFieldAttributes& attributes) {
  // The size is checked first, so that a refused one leaves every value as it was.
  if (type != ftUnknown && size != 0)
    CheckFieldSize(type, size);
  FieldNo = fieldNo;
  Name = name;
  // The default size stored by this call is replaced on the next line, even by 0. An ftString of
  // size 0 therefore ends at 0 here, while Add leaves it at 20.
  SetDataType(type);
  Size = size;
  Attributes = attributes;
}

void TQORVANFieldDef::Assign(const TFieldDef& source) {
  AssignDataSetValues(source.FieldNo, source.Name, source.DataType, source.Size, source.Attributes);
}

void TQORVANFieldDef::Assign(const TQORVANFieldDef& source) {
  if (&source == this)
    return;
  AssignDataSetValues(source.FieldNo, source.Name, source.DataType, source.Size, source.Attributes);
  DefaultValue = source.DefaultValue;
  MinValue = source.MinValue;
  MaxValue = source.MaxValue;
  Description = source.Description;
  CharCase = source.CharCase;
  Compression = source.Compression;
}

void TQORVANFieldDef::AssignTo(TFieldDef& dest) const {
  dest.FieldNo = FieldNo;
  dest.Name = Name;
  dest.DataType = DataType;
  dest.Size = Size;
  dest.Precision = 0;
  dest.Attributes = Attributes;
  dest.InternalCalcField = false;
}

TQORVANFieldDefs::TQORVANFieldDefs(TComponent* owner) {
  // A collection without an owner is allowed. It can hold definitions, but CreateField on them
  // raises an error because there is no dataset.
  if (owner == nullptr)
    return;
  FDataSet = dynamic_cast<TQORVANTable*>(owner);
  if (FDataSet == nullptr)
    throw EInvalidCast();
}

TQORVANFieldDefs::TQORVANFieldDefs(const TQORVANFieldDefs& other) {
  *this = other;
}

TQORVANFieldDefs& TQORVANFieldDefs::operator=(const TQORVANFieldDefs& other) {
  if (&other == this)
    return *this;
  // The copies are built aside and moved in at the end, so a failed allocation leaves the old
  // definitions in place. References to the old definitions become invalid with the move.
  std::vector<std::unique_ptr<TQORVANFieldDef>> items;
  for (const auto& def : other.FItems) {
    items.push_back(std::make_unique<TQORVANFieldDef>(*def));
    items.back()->FCollection = this;
  }
  FItems = std::move(items);
  return *this;
}

// The vector holds pointers, so an insertion shifts pointers and not definitions. References
// handed out earlier stay valid until Clear or an assignment to the collection.
TQORVANFieldDef& TQORVANFieldDefs::Place(std::unique_ptr<TQORVANFieldDef> def, size_t pos) {
  def->FCollection = this;
  return **FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(pos), std::move(def));
}

TQORVANFieldDef& TQORVANFieldDefs::AddFieldDef() {
  return Place(std::make_unique<TQORVANFieldDef>(), FItems.size());
}

TQORVANFieldDef& TQORVANFieldDefs::InsertFieldDef(int insertPos) {
  if (insertPos < 0 || insertPos > Count())
    DatabaseError("List index out of bounds", FDataSet);
  return Place(std::make_unique<TQORVANFieldDef>(), static_cast<size_t>(insertPos));
}

TQORVANFieldDef& TQORVANFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required,
                                       const std::string& defaultValue, const std::string& minValue,
                                       const std::string& maxValue, const std::string& description,
                                       TFieldCharCase charCase, uint8_t compression) {
  if (name.empty())
    DatabaseError(msg::FieldNameMissing, FDataSet);
  // The definition stays a local until it is complete; if SetSize refuses the size, it is freed on
  // the way out and the collection is unchanged.
  auto def = std::make_unique<TQORVANFieldDef>();
  def->Name = name;
  def->SetDataType(dataType);
  if (size != 0)
    def->SetSize(size);
  def->SetRequired(required);
  def->DefaultValue = defaultValue;
  def->MinValue = minValue;
  def->MaxValue = maxValue;
  def->Description = description;
  def->CharCase = charCase;
  def->Compression = compression;
  return Place(std::move(def), FItems.size());
}

TQORVANFieldDef& TQORVANFieldDefs::Find(const std::string& name) {
  // Returns the first match in collection order. Names are not compared when definitions are
  // added, so a later one of the same name is reached by index.
  for (const auto& def : FItems)
    if (SameName(def->Name, name))
      return *def;
  DatabaseErrorFmt(msg::FieldNotFound, name, FDataSet);
}

} // namespace qorvan
