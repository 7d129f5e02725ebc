#pragma once

// TVariant: the dynamically typed value of fields, parameters, locate keys and look-up results.
// Unassigned (never set) and Null (explicitly no value) are distinct. Texts are UTF-8. A date is a
// TDateTime (days since 30 December 1899); a currency counts 1/10,000 units.
//
// Conversions: numbers convert among themselves (to integers by rounding halves away from zero, with a
// range check), to Boolean (non-zero), to text (decimal separator of the format settings); text reads
// numbers, "True"/"False" and dates in the settings' formats; Unassigned reads as 0, False or an empty
// text; Null and arrays convert to nothing. A failed conversion raises EVariantError
// "Could not convert variant of type (From) into type (To)"; a value outside the target's range raises
// EVariantError "Overflow while converting variant of type (From) into type (To)".

#include "platform/data/format_settings.h"

#include "engine/runtime/date_time.h"
#include "engine/runtime/numbers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TVarType : uint8_t {
  varEmpty,
  varNull,
  varSmallint,
  varInteger,
  varSingle,
  varDouble,
  varCurrency,
  varDate,
  varBoolean,
  varShortInt,
  varByte,
  varWord,
  varLongWord,
  varInt64,
  varString,
  varBytes,
  varArray
};

std::string VarTypeName(TVarType type);

struct TCurrencyValue {
  qorvan::TCurrency Value = 0;
};
struct TDateValue {
  qorvan::TDateTime Value = 0;
};

class TVariant {
public:
  TVariant() = default;
  static TVariant Null();
  TVariant(bool v) : FType(TVarType::varBoolean), FInt(v ? 1 : 0) {}
  TVariant(int16_t v) : FType(TVarType::varSmallint), FInt(v) {}
  TVariant(int32_t v) : FType(TVarType::varInteger), FInt(v) {}
  TVariant(uint16_t v) : FType(TVarType::varWord), FInt(v) {}
  TVariant(uint32_t v) : FType(TVarType::varLongWord), FInt(v) {}
  TVariant(int64_t v) : FType(TVarType::varInt64), FInt(v) {}
  TVariant(double v) : FType(TVarType::varDouble), FDouble(v) {}
  TVariant(TCurrencyValue v) : FType(TVarType::varCurrency), FInt(v.Value) {}
  TVariant(TDateValue v) : FType(TVarType::varDate), FDouble(v.Value) {}
  TVariant(const char* v) : FType(TVarType::varString), FText(v) {}
  TVariant(std::string v) : FType(TVarType::varString), FText(std::move(v)) {}
  TVariant(std::vector<TVariant> items) : FType(TVarType::varArray), FItems(std::move(items)) {}
  static TVariant Bytes(std::string bytes);
  static TVariant Currency(qorvan::TCurrency value) { return TVariant(TCurrencyValue{value}); }
  static TVariant Date(qorvan::TDateTime value) { return TVariant(TDateValue{value}); }
  static TVariant Of(TVarType type, int64_t value);

  TVarType Type() const { return FType; }
  bool IsEmpty() const { return FType == TVarType::varEmpty; }
  bool IsNull() const { return FType == TVarType::varNull; }
  // Null or Unassigned.
  bool IsClear() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return FType == TVarType::varArray; }
  bool IsNumeric() const;
  bool IsOrdinal() const;

  int32_t AsInteger(const TFormatSettings& fs = DefaultFormatSettings()) const;
  int64_t AsInt64(const TFormatSettings& fs = DefaultFormatSettings()) const;
  double AsFloat(const TFormatSettings& fs = DefaultFormatSettings()) const;
  qorvan::TCurrency AsCurrency(const TFormatSettings& fs = DefaultFormatSettings()) const;
  bool AsBoolean(const TFormatSettings& fs = DefaultFormatSettings()) const;
  qorvan::TDateTime AsDateTime(const TFormatSettings& fs = DefaultFormatSettings()) const;
  std::string AsString(const TFormatSettings& fs = DefaultFormatSettings()) const;
  // The raw bytes of a byte array or a text.
  const std::string& RawBytes() const { return FText; }

  // Array access (lower bound 0).
  int ArrayCount() const { return static_cast<int>(FItems.size()); }
  const TVariant& operator[](int index) const { return FItems.at(static_cast<size_t>(index)); }
  const std::vector<TVariant>& Items() const { return FItems; }

  // The value as the asked type, converted as described above.
  TVariant AsType(TVarType type, const TFormatSettings& fs = DefaultFormatSettings()) const;

  // Same type and same value (arrays element by element).
  bool operator==(const TVariant& other) const;

private:
  [[noreturn]] void CannotConvert(TVarType to) const;
  [[noreturn]] void Overflow(TVarType to) const;

  TVarType FType = TVarType::varEmpty;
  int64_t FInt = 0;
  double FDouble = 0;
  std::string FText;
  std::vector<TVariant> FItems;
};

// -1, 0, 1 comparing two values that are not Null: numbers as numbers, texts by the locale's collation
// (case ignored when asked), otherwise the values converted to the type of `a`.
int CompareVariants(const TVariant& a, const TVariant& b, bool caseInsensitive,
                    const TFormatSettings& fs = DefaultFormatSettings());

} // namespace platform
