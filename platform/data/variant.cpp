/*
 * Holds a value tagged with its type and converts it on request. The tag decides which member
 * carries the value: FInt for the ordinals and for scaled currency, FDouble for floats and dates,
 * FText for strings and bytes. The As methods switch on the tag, and AsType builds a new variant
 * from their results. Failed conversions surface as EVariantError naming the source and target
 * types, so the text readers' own errors are caught and replaced. CompareVariants chooses the
 * domain in which two values of different types are compared.
 */
#include "platform/data/variant.h"

#include "platform/data/db_error.h"
#include "platform/data/value_text.h"

#include "engine/runtime/convert_error.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <array>
#include <cmath>
#include <limits>

namespace platform {

std::string VarTypeName(TVarType type) {
  // Indexed by the enum's numeric value, so the names must stay in the order of TVarType.
  static const std::array<const char*, 17> names = {
      "Empty",    "Null", "Smallint", "Integer",  "Single", "Double", "Currency", "Date", "Boolean",
      "ShortInt", "Byte", "Word",     "LongWord", "Int64",  "String", "Bytes",    "Array"};
  return names[static_cast<size_t>(type)];
}

TVariant TVariant::Null() {
  TVariant v;
  v.FType = TVarType::varNull;
  return v;
}

TVariant TVariant::Bytes(std::string bytes) {
  TVariant v;
  v.FType = TVarType::varBytes;
  v.FText = std::move(bytes);
  return v;
}

// Stores the value unchecked; the caller makes sure it fits the type, as AsType does with its
// range table.
TVariant TVariant::Of(TVarType type, int64_t value) {
  TVariant v;
  v.FType = type;
  v.FInt = value;
  return v;
}

bool TVariant::IsOrdinal() const {
  switch (FType) {
  case TVarType::varSmallint:
  case TVarType::varInteger:
  case TVarType::varShortInt:
  case TVarType::varByte:
  case TVarType::varWord:
  case TVarType::varLongWord:
  case TVarType::varInt64:
  case TVarType::varBoolean:
    return true;
  default:
    return false;
  }
}

// Dates count as numeric but not as ordinal, because their value is a double.
bool TVariant::IsNumeric() const {
  return IsOrdinal() || FType == TVarType::varSingle || FType == TVarType::varDouble ||
         FType == TVarType::varCurrency || FType == TVarType::varDate;
}

// Must always throw: several switch cases end with this call and would otherwise run into the next
// label, in AsInt64 into returning FInt for a Null.
void TVariant::CannotConvert(TVarType to) const {
  throw EVariantError("Could not convert variant of type (" + VarTypeName(FType) + ") into type (" +
                      VarTypeName(to) + ")");
}

void TVariant::Overflow(TVarType to) const {
  throw EVariantError("Overflow while converting variant of type (" + VarTypeName(FType) + ") into type (" +
                      VarTypeName(to) + ")");
}

int64_t TVariant::AsInt64(const TFormatSettings& fs) const {
  switch (FType) {
  case TVarType::varEmpty:
    return 0;
  case TVarType::varBoolean:
    // True reads as -1 in numeric conversions, whatever nonzero value is stored.
    return FInt != 0 ? -1 : 0;
  case TVarType::varSingle:
  case TVarType::varDouble:
  case TVarType::varDate: {
    int64_t r = 0;
    if (!RoundToInt64(FDouble, r)) {
      Overflow(TVarType::varInt64);
    }
    return r;
  }
  case TVarType::varCurrency: {
    // Rounds halves away from zero in integers, without a detour through double. Division
    // truncates toward zero, so the rest has the sign of the value: 2.5 leaves whole 2 and half a
    // unit, giving 3, and -2.5 gives -3.
    int64_t whole = FInt / qorvan::kCurrencyScale;
    int64_t rest = FInt % qorvan::kCurrencyScale;
    if (rest >= qorvan::kCurrencyScale / 2) {
      ++whole;
    } else if (rest <= -qorvan::kCurrencyScale / 2) {
      --whole;
    }
    return whole;
  }
  case TVarType::varString: {
    int64_t value = 0;
    try {
      // The integer reader goes first because a double cannot hold every integer above 2^53
      // exactly. Only a text it refuses is read as a float and rounded, so "2.5" gives 3 when the
      // decimal separator is a point.
      value = TextToInt64(FText);
    } catch (const qorvan::EConvertError&) {
      double d = 0;
      try {
        d = TextToFloat(FText, fs);
      } catch (const qorvan::EConvertError&) {
        CannotConvert(TVarType::varInt64);
      }
      if (!RoundToInt64(d, value)) {
        Overflow(TVarType::varInt64);
      }
    }
    return value;
  }
  case TVarType::varNull:
  case TVarType::varBytes:
  case TVarType::varArray:
    CannotConvert(TVarType::varInt64);
  default:
    return FInt;
  }
}

int32_t TVariant::AsInteger(const TFormatSettings& fs) const {
  int64_t v = 0;
  try {
    v = AsInt64(fs);
  } catch (const EVariantError&) {
    if (FType == TVarType::varNull || FType == TVarType::varArray || FType == TVarType::varBytes) {
      CannotConvert(TVarType::varInteger);
    }
    if (FType == TVarType::varString) {
      CannotConvert(TVarType::varInteger);
    }
    Overflow(TVarType::varInteger);
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    Overflow(TVarType::varInteger);
  }
  return static_cast<int32_t>(v);
}

double TVariant::AsFloat(const TFormatSettings& fs) const {
  switch (FType) {
  case TVarType::varEmpty:
    return 0;
  case TVarType::varSingle:
  case TVarType::varDouble:
  case TVarType::varDate:
    return FDouble;
  case TVarType::varCurrency:
    // FInt holds the amount multiplied by the currency scale, so it is divided back here.
    return static_cast<double>(FInt) / qorvan::kCurrencyScale;
  case TVarType::varBoolean:
    return FInt != 0 ? -1.0 : 0.0;
  case TVarType::varString:
    try {
      return TextToFloat(FText, fs);
    } catch (const qorvan::EConvertError&) {
      CannotConvert(TVarType::varDouble);
    }
  case TVarType::varNull:
  case TVarType::varBytes:
  case TVarType::varArray:
    CannotConvert(TVarType::varDouble);
  default:
    return static_cast<double>(FInt);
  }
}

qorvan::TCurrency TVariant::AsCurrency(const TFormatSettings& fs) const {
  switch (FType) {
  case TVarType::varCurrency:
    // Already scaled, so it is returned as it is.
    return FInt;
  case TVarType::varString:
    try {
      return TextToCurrency(FText, fs);
    } catch (const qorvan::EConvertError&) {
      CannotConvert(TVarType::varCurrency);
    }
  case TVarType::varNull:
  case TVarType::varBytes:
  case TVarType::varArray:
    CannotConvert(TVarType::varCurrency);
  default: {
    // Ordinals are scaled in integers to stay exact. The limit is checked by division beforehand,
    // because a signed multiplication that overflows is undefined.
    if (IsOrdinal()) {
      int64_t v = AsInt64(fs);
      if (v > std::numeric_limits<int64_t>::max() / qorvan::kCurrencyScale ||
          v < std::numeric_limits<int64_t>::min() / qorvan::kCurrencyScale) {
        Overflow(TVarType::varCurrency);
      }
      return v * qorvan::kCurrencyScale;
    }
    // Empty, floats and dates arrive here; an Empty reads as 0 and gives 0.
    int64_t r = 0;
    if (!RoundToInt64(AsFloat(fs) * qorvan::kCurrencyScale, r)) {
      Overflow(TVarType::varCurrency);
    }
    return r;
  }
  }
}

bool TVariant::AsBoolean(const TFormatSettings& fs) const {
  switch (FType) {
  case TVarType::varEmpty:
    return false;
  case TVarType::varString:
    try {
      return TextToBoolean(FText);
    } catch (const qorvan::EConvertError&) {
      CannotConvert(TVarType::varBoolean);
    }
  case TVarType::varNull:
  case TVarType::varBytes:
  case TVarType::varArray:
    CannotConvert(TVarType::varBoolean);
  default:
    // For currency the scaled integer is tested, so the smallest fraction of a unit already counts
    // as true, with no rounding to whole units.
    return IsOrdinal() || FType == TVarType::varCurrency ? FInt != 0 : AsFloat(fs) != 0;
  }
}

qorvan::TDateTime TVariant::AsDateTime(const TFormatSettings& fs) const {
  if (FType == TVarType::varString) {
    try {
      return TextToDateTime(FText, fs);
    } catch (const qorvan::EConvertError&) {
      CannotConvert(TVarType::varDate);
    }
  }
  if (FType == TVarType::varNull || FType == TVarType::varBytes || FType == TVarType::varArray) {
    CannotConvert(TVarType::varDate);
  }
  // Numbers are taken as day counts with the time as fraction, so 1.5 is noon of day 1; an Empty
  // gives day 0.
  return AsFloat(fs);
}

std::string TVariant::AsString(const TFormatSettings& fs) const {
  switch (FType) {
  case TVarType::varEmpty:
    return {};
  case TVarType::varString:
    return FText;
  case TVarType::varBytes:
    // Bytes are read as code page 1252 text, the counterpart of the conversion from string to
    // bytes in AsType.
    return qorvan::Cp1252ToUtf8(FText);
  case TVarType::varBoolean:
    return FInt != 0 ? msg::TrueText : msg::FalseText;
  case TVarType::varSingle:
  case TVarType::varDouble:
    return FloatToText(FDouble, fs);
  case TVarType::varCurrency:
    return CurrencyValueToText(FInt, fs);
  case TVarType::varDate:
    try {
      return DateTimeToText(FDouble, fs);
    } catch (const std::exception&) {
      CannotConvert(TVarType::varString);
    }
  case TVarType::varNull:
  case TVarType::varArray:
    CannotConvert(TVarType::varString);
  default:
    return std::to_string(FInt);
  }
}

TVariant TVariant::AsType(TVarType type, const TFormatSettings& fs) const {
  // Returning early lets Bytes and Array be asked for their own type, which the cases below would
  // refuse.
  if (type == FType) {
    return *this;
  }
  switch (type) {
  case TVarType::varEmpty:
    return TVariant();
  case TVarType::varNull:
    return Null();
  case TVarType::varSmallint:
  case TVarType::varShortInt:
  case TVarType::varByte:
  case TVarType::varWord:
  case TVarType::varLongWord:
  case TVarType::varInteger: {
    // LongWord needs the 64-bit path because its upper half does not fit a signed 32-bit integer.
    // The other types pass through AsInteger first, so for a Byte target the number 300 overflows
    // into Byte, but 3000000000 is reported as overflowing into Integer.
    int64_t v = type == TVarType::varLongWord ? AsInt64(fs) : AsInteger(fs);
    struct Range {
      TVarType type;
      int64_t low, high;
    };
    static const Range ranges[] = {{TVarType::varSmallint, -32768, 32767},
                                   {TVarType::varShortInt, -128, 127},
                                   {TVarType::varByte, 0, 255},
                                   {TVarType::varWord, 0, 65535},
                                   {TVarType::varLongWord, 0, 4294967295LL},
                                   {TVarType::varInteger, INT32_MIN, INT32_MAX}};
    for (const Range& r : ranges) {
      if (r.type == type && (v < r.low || v > r.high)) {
        Overflow(type);
      }
    }
    return Of(type, v);
  }
  case TVarType::varInt64:
    return TVariant(AsInt64(fs));
  case TVarType::varSingle:
  case TVarType::varDouble: {
    TVariant v(AsFloat(fs));
    // The variant is built from a double, so the tag is set afterwards to tell Single from Double.
    v.FType = type;
    return v;
  }
  case TVarType::varCurrency:
    return Currency(AsCurrency(fs));
  case TVarType::varDate:
    return Date(AsDateTime(fs));
  case TVarType::varBoolean:
    return TVariant(AsBoolean(fs));
  case TVarType::varString:
    return TVariant(AsString(fs));
  case TVarType::varBytes:
    // Only a string converts to bytes; other types are refused.
    if (FType == TVarType::varString) {
      return Bytes(qorvan::Utf8ToCp1252(FText));
    }
    CannotConvert(type);
  case TVarType::varArray:
    CannotConvert(type);
  }
  CannotConvert(type);
}

// Equality is strict about types: a Smallint 1 and an Integer 1 differ here, although
// CompareVariants returns 0 for them. Two Nulls are equal, as are two Empties.
bool TVariant::operator==(const TVariant& other) const {
  if (FType != other.FType) {
    return false;
  }
  switch (FType) {
  case TVarType::varEmpty:
  case TVarType::varNull:
    return true;
  case TVarType::varSingle:
  case TVarType::varDouble:
  case TVarType::varDate:
    return FDouble == other.FDouble;
  case TVarType::varString:
  case TVarType::varBytes:
    return FText == other.FText;
  case TVarType::varArray:
    return FItems == other.FItems;
  default:
    return FInt == other.FInt;
  }
}

int CompareVariants(const TVariant& a, const TVariant& b, bool caseInsensitive, const TFormatSettings& fs) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  // Only two strings are compared by the locale's collation, and only here does caseInsensitive
  // matter.
  if (a.Type() == TVarType::varString && b.Type() == TVarType::varString) {
    return qorvan::CompareLocaleStr(fs.LocaleID, qorvan::Utf8ToCp1252(a.AsString(fs)),
                                    qorvan::Utf8ToCp1252(b.AsString(fs)), caseInsensitive);
  }
  if (a.IsNumeric() && (b.IsNumeric() || b.Type() == TVarType::varString)) {
    // Two ordinals are compared as 64-bit integers, since doubles could make large neighbours look
    // equal.
    if (a.IsOrdinal() && b.IsOrdinal()) {
      return sign(a.AsInt64(fs), b.AsInt64(fs));
    }
    // Currency against currency or an ordinal is compared as scaled integers, so decimal fractions
    // are not blurred by doubles.
    if (a.Type() == TVarType::varCurrency && (b.Type() == TVarType::varCurrency || b.IsOrdinal())) {
      return sign(a.AsCurrency(fs), b.AsCurrency(fs));
    }
    // A string compared with a date is read as a date; next to other numbers it is read as a
    // float. Text that cannot be read raises EVariantError.
    double y = a.Type() == TVarType::varDate ? b.AsDateTime(fs) : b.AsFloat(fs);
    return sign(a.AsFloat(fs), y);
  }
  if (a.Type() == TVarType::varString) {
    // Swaps the sides so that the number's type decides how the string is read, and negates the
    // result. This recurses at most once, because b is not a string here.
    return -CompareVariants(b, a, caseInsensitive, fs);
  }
  // Remaining pairs are compared byte by byte as text, without collation. An Empty counts as an
  // empty text, while a Null or an Array makes AsString raise EVariantError.
  return sign(a.AsString(fs), b.AsString(fs));
}

} // namespace platform
