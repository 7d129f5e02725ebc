/*
 * Holds named, typed values for statements and moves them between collections. A typed setter
 * fixes DataType first and then goes through SetValue, which stores the value and sets Bound; the
 * readers test for null before they convert. TParams owns its parameters, finds them by a linear
 * search on the name, and can either merge values into namesakes or replace its whole content.
 */
#include "platform/data/params.h"

#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

namespace platform {

TFieldType FieldTypeOfVariant(const TVariant& value) {
  switch (value.Type()) {
  case TVarType::varSmallint:
  case TVarType::varByte:
    return ftSmallint;
  case TVarType::varInteger:
  case TVarType::varLongWord:
    return ftInteger;
  case TVarType::varSingle:
  case TVarType::varDouble:
    return ftFloat;
  case TVarType::varCurrency:
    return ftBCD;
  case TVarType::varDate:
    return ftDateTime;
  case TVarType::varString:
    return ftString;
  case TVarType::varBoolean:
    return ftBoolean;
  case TVarType::varWord:
    return ftWord;
  case TVarType::varInt64:
    return ftLargeint;
  case TVarType::varBytes:
    return ftBlob;
  default:
    // With ftUnknown the parameter stays untyped, so a later value can still supply the type.
    return ftUnknown;
  }
}

void TParam::SetValue(const TVariant& value) {
  // A type already set wins: an ftFloat parameter given an integer Variant stays ftFloat, and the
  // Variant is stored as it came.
  if (DataType == ftUnknown) {
    DataType = FieldTypeOfVariant(value);
  }
  FValue = value;
  Bound = !value.IsEmpty();
}

void TParam::SetAsString(const std::string& value) {
  DataType = ftString;
  SetValue(TVariant(value));
}
void TParam::SetAsInteger(int32_t value) {
  DataType = ftInteger;
  SetValue(TVariant(value));
}
void TParam::SetAsLargeInt(int64_t value) {
  DataType = ftLargeint;
  SetValue(TVariant(value));
}
void TParam::SetAsFloat(double value) {
  DataType = ftFloat;
  SetValue(TVariant(value));
}
void TParam::SetAsCurrency(qorvan::TCurrency value) {
  // Set explicitly because a currency Variant by itself would derive ftBCD.
  DataType = ftCurrency;
  SetValue(TVariant::Currency(value));
}
void TParam::SetAsBoolean(bool value) {
  DataType = ftBoolean;
  SetValue(TVariant(value));
}
void TParam::SetAsDate(qorvan::TDateTime value) {
  DataType = ftDate;
  SetValue(TVariant::Date(value));
}
void TParam::SetAsDateTime(qorvan::TDateTime value) {
  DataType = ftDateTime;
  SetValue(TVariant::Date(value));
}

std::string TParam::AsString() const {
  return IsNull() ? std::string() : FValue.AsString();
}
int32_t TParam::AsInteger() const {
  return IsNull() ? 0 : FValue.AsInteger();
}
double TParam::AsFloat() const {
  return IsNull() ? 0.0 : FValue.AsFloat();
}
bool TParam::AsBoolean() const {
  return IsNull() ? false : FValue.AsBoolean();
}
qorvan::TDateTime TParam::AsDateTime() const {
  return IsNull() ? 0.0 : FValue.AsDateTime();
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  auto param = std::make_unique<TParam>();
  param->Name = name;
  param->DataType = type;
  param->ParamType = paramType;
  // Each parameter is its own heap object, so the returned reference survives growth of the
  // vector; Clear and Assign end its life. A duplicate name is accepted, and lookups then find the
  // earlier one.
  FItems.push_back(std::move(param));
  return *FItems.back();
}

TParam* TParams::FindParam(const std::string& name) const {
  for (const auto& param : FItems) {
    if (SameName(param->Name, name)) {
      return param.get();
    }
  }
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) {
    DatabaseErrorFmt(msg::ParameterNotFound, name);
  }
  return *param;
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& from : source.FItems) {
    if (TParam* to = FindParam(from->Name)) {
      to->DataType = from->DataType;
      to->SetValue(from->Value());
      // Must follow SetValue, which has just derived Bound from the value; the source's flag can
      // differ, for example after Clear on an unbound parameter.
      to->Bound = from->Bound;
    }
  }
}

void TParams::Assign(const TParams& source) {
  // Without this check, clearing FItems would destroy the source before it is copied.
  if (&source == this) {
    return;
  }
  FItems.clear();
  for (const auto& from : source.FItems) {
    FItems.push_back(std::make_unique<TParam>(*from));
  }
}

} // namespace platform
