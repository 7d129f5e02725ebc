#pragma once

// The platform's parameter collection: named, typed values handed to statements, providers and
// client datasets. Names compare without regard to case. Typed setters give the parameter the
// matching field type; Value derives a type only when the parameter has none.

#include "platform/data/db_types.h"
#include "platform/data/variant.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = TParamType::ptInput;
  bool Bound = false;

  const TVariant& Value() const { return FValue; }
  // Bound unless the value is Unassigned; a parameter without a type takes the value's.
  void SetValue(const TVariant& value);
  bool IsNull() const { return FValue.IsClear(); }
  // Null, keeping the type.
  void Clear() { FValue = TVariant::Null(); }

  void SetAsString(const std::string& value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(qorvan::TCurrency value);
  void SetAsBoolean(bool value);
  void SetAsDate(qorvan::TDateTime value);
  void SetAsDateTime(qorvan::TDateTime value);
  // Null reads as 0, False, 0.0 or an empty text.
  std::string AsString() const;
  int32_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  qorvan::TDateTime AsDateTime() const;

private:
  TVariant FValue;
};

// The field type a Variant's type suggests (ftUnknown for none).
TFieldType FieldTypeOfVariant(const TVariant& value);

class TParams {
public:
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType = TParamType::ptInput);
  int Count() const { return static_cast<int>(FItems.size()); }
  TParam& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TParam* FindParam(const std::string& name) const;
  // The parameter, else "Parameter '%s' not found".
  TParam& ParamByName(const std::string& name) const;
  void Clear() { FItems.clear(); }
  // Copies type, value and Bound of every parameter of `source` that has a namesake here.
  void AssignValues(const TParams& source);
  // Replaces this collection by a copy of `source`.
  void Assign(const TParams& source);

private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

} // namespace platform
