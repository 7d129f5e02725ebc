// Checking and completing the field definitions of a table description.

#include "engine/os/error_codes.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"
#include "engine/storage/field_value_rules.h"
#include "engine/tables/table_definition.h"

namespace qorvan {

namespace {

// The context is taken by value: the field name goes into a copy, and the caller's context stays
// free of it for later errors.
[[noreturn]] void RaiseForField(TErrorContext context, uint16_t code, const std::string& fieldName) {
  context.FieldName = fieldName;
  RaiseError(code, context);
}

std::string TrimmedName(const std::string& name) {
  return std::string(TrimBlanks(name)).substr(0, kMaxFieldNameLength);
}

// The types whose Length the caller chooses; CheckLength clears it for the others.
bool HasLength(uint8_t dataType) {
  return dataType == dtString || dataType == dtBytes || dataType == dtVarBytes;
}

// Expects the name at j to be trimmed already. Later fields have not been reached yet, so each is
// trimmed here for the comparison: "Name" followed by " name " is refused at the first of the two.
void CheckName(const std::vector<TFieldDefinition>& fields, size_t j, const TErrorContext& context) {
  const std::string& name = fields[j].FieldName;
  if (name.empty() || IsReservedFieldName(name) || !IsIdentStartChar(name[0]))
    RaiseForField(context, QORVAN_INVALIDFIELDNAME, name);
  for (size_t k = 0; k < fields.size(); ++k)
    if (k != j && CompareTextIgnoreCase(TrimmedName(fields[k].FieldName), name) == 0)
      RaiseForField(context, QORVAN_INVALIDFIELDNAME, name);
}

void CheckNumberAndType(const std::vector<TFieldDefinition>& fields, size_t j, const TErrorContext& context) {
  const TFieldDefinition& field = fields[j];
  // Only ordinary field numbers must be unique; the record ID and record hash numbers are exempt
  // from this search.
  if (field.FieldNum != kRecordIDFieldNum && field.FieldNum != kRecordHashFieldNum)
    for (size_t k = 0; k < fields.size(); ++k)
      if (k != j && fields[k].FieldNum == field.FieldNum)
        RaiseForField(context, QORVAN_INVALIDFLDTYPE, field.FieldName);
  // A code that names no type would give the field no bytes at all.
  if (field.DataType == dtUnknown || !IsDataTypeCode(field.DataType))
    RaiseForField(context, QORVAN_INVALIDFLDTYPE, field.FieldName);
}

// A Length given to a type that has none is dropped without an error, while one out of range for a
// type that has it is refused.
void CheckLength(TFieldDefinition& field, const TErrorContext& context) {
  if (!HasLength(field.DataType)) {
    field.Length = 0;
    return;
  }
  const uint16_t maximum = field.SubType == stWideChar ? 256 : 512;
  if (field.Length < 1 || field.Length > maximum)
    RaiseForField(context, QORVAN_INVALIDFLDTYPE, field.FieldName);
}

} // namespace

// CheckName asks this after trimming, so " recordid " is refused as well.
bool IsReservedFieldName(const std::string& name) {
  return CompareTextIgnoreCase(name, "RecordID") == 0 || CompareTextIgnoreCase(name, "RecordHash") == 0;
}

void CheckFieldDefinitions(bool assignOffsets, std::vector<TFieldDefinition>& fields,
                           bool allowExpressionFields, const TErrorContext& context) {
  uint32_t offset = kFirstFieldOffset;
  // Each field is completed in place before the next is looked at, so an error leaves the earlier
  // fields changed and the later ones as given.
  for (size_t j = 0; j < fields.size(); ++j) {
    TFieldDefinition& field = fields[j];
    field.FieldName = TrimmedName(field.FieldName);
    CheckName(fields, j, context);
    CheckNumberAndType(fields, j, context);
    CheckLength(field, context);
    // These texts are judged by the field's type, so the type has to pass CheckNumberAndType
    // first.
    if (!IsValidDefaultValue(field.Default, field.DataType) ||
        !IsValidDefaultValue(field.Minimum, field.DataType) ||
        !IsValidDefaultValue(field.Maximum, field.DataType))
      RaiseForField(context, QORVAN_INVALIDVCHKSTRUCT, field.FieldName);
    if (field.Compression != 0 && (field.DataType != dtBlob || field.Compression > 9))
      RaiseForField(context, QORVAN_INVALIDFLDTYPE, field.FieldName);
    if (field.ExpressionField && !allowExpressionFields)
      RaiseForField(context, QORVAN_INVALIDFLDTYPE, field.FieldName);
    if (field.DataType != dtBcd)
      field.Decimals = 0;
    // Runs after Length and Decimals are settled, so that values meaningless for the type are gone
    // before the sizes are worked out.
    CalcFieldDataSize(field);
    CalcFieldDataDecimals(field);
    if (!field.ExpressionField) {
      // Offsets are 16-bit; a list too long for a record is refused by the data file (9477).
      if (assignOffsets)
        field.Offset = static_cast<uint16_t>(offset);
      // Stored fields with DataSize 4 and 20 get offsets 25 and 30, and the next one 51. Computed
      // fields are skipped and take no room here.
      offset += field.DataSize + 1u;
    }
  }
}

bool PlaceComputedFields(std::vector<TFieldDefinition>& fields, uint32_t& recordSize,
                         const TErrorContext& context) {
  bool computed = false;
  for (TFieldDefinition& field : fields) {
    if (!field.ExpressionField)
      continue;
    computed = true;
    // Checked before anything is changed for this field: on an error recordSize covers just the
    // computed fields already placed.
    if (recordSize + field.DataSize + 1u > record_layout::kMaxRecordLength)
      RaiseError(QORVAN_RECTOOBIG, context);
    // With recordSize 100 and computed fields of DataSize 4 and 8, the offsets are 100 and 105 and
    // recordSize ends at 114.
    field.Offset = static_cast<uint16_t>(recordSize);
    recordSize += field.DataSize + 1u;
  }
  return computed;
}

void SetDefaultFieldOrigins(std::vector<TFieldDefinition>& fields, const std::string& tableName,
                            const std::string& databaseOrigin) {
  for (TFieldDefinition& field : fields) {
    // The cut is made on the joined text, so with a long table name it is the end of the field
    // name that is lost.
    field.FieldOrigin = (tableName + "." + field.FieldName).substr(0, kMaxDescriptionLength);
    field.OriginFieldNum = field.FieldNum;
    field.FieldDatabaseOrigin = databaseOrigin.substr(0, kMaxDescriptionLength);
  }
}

} // namespace qorvan
