#include "engine/components/field_defs.h"

#include "engine/components/engine_mappings.h"
#include "engine/components/table.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

namespace qorvan {

using namespace platform;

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

TQORVANFieldDefs::TQORVANFieldDefs(TComponent* owner) {
  if (owner == nullptr)
    return;
  FDataSet = dynamic_cast<TQORVANTable*>(owner);
  if (FDataSet == nullptr)
    throw EInvalidCast();
}

TQORVANFieldDef& TQORVANFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required,
                                       const std::string& defaultValue, const std::string& minValue,
                                       const std::string& maxValue, const std::string& description,
                                       TFieldCharCase charCase, uint8_t compression) {
  if (name.empty())
    DatabaseError(msg::FieldNameMissing, FDataSet);
  TQORVANFieldDef def;
  def.Name = name;
  def.SetDataType(dataType);
  if (size != 0)
    def.Size = size;
  if (def.DataType != ftUnknown && def.Size != 0)
    CheckFieldSize(def.DataType, def.Size);
  def.Required = required;
  def.DefaultValue = defaultValue;
  def.MinValue = minValue;
  def.MaxValue = maxValue;
  def.Description = description;
  def.CharCase = charCase;
  def.Compression = compression;
  FItems.push_back(std::move(def));
  return FItems.back();
}

TQORVANFieldDef& TQORVANFieldDefs::Find(const std::string& name) {
  for (TQORVANFieldDef& def : FItems)
    if (SameName(def.Name, name))
      return def;
  DatabaseErrorFmt(msg::FieldNotFound, name, FDataSet);
}

} // namespace qorvan
