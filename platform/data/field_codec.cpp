/*
 * Converts field values between TVariant and the fixed byte layout of a record buffer.
 * NativeDataSize tells how much room a value takes, EncodeNative writes into that room, and
 * DecodeNative reads it back given the same type and size. The three switches describe one layout
 * between them, so a change to one needs the matching change in the others. Dates and times go
 * through the small helpers, which work on a day number and milliseconds. No state is kept here,
 * and the caller supplies a buffer of at least NativeDataSize bytes.
 */
#include "platform/data/field_codec.h"

#include "platform/data/db_error.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

using qorvan::GetDouble;
using qorvan::GetFixed16;
using qorvan::GetInt16;
using qorvan::GetInt32;
using qorvan::GetInt64;

// Must run before the value is narrowed, since the cast would wrap silently: 40000 cast to 16 bits
// signed becomes -25536. Both bounds are allowed values.
void CheckRange(int64_t v, int64_t low, int64_t high, const TVariant& value, TVarType to) {
  if (v < low || v > high) {
    throw EVariantError("Overflow while converting variant of type (" + VarTypeName(value.Type()) +
                        ") into type (" + VarTypeName(to) + ")");
  }
}

} // namespace

int NativeDataSize(TFieldType type, int size) {
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftGuid:
    // The extra byte holds the terminating zero, which EncodeNative writes even when the text
    // fills all of `size`.
    return size + 1;
  case ftSmallint:
  case ftWord:
  case ftBoolean:
    return 2;
  case ftInteger:
  case ftAutoInc:
  case ftDate:
  case ftTime:
    return 4;
  case ftLargeint:
  case ftFloat:
  case ftCurrency:
  case ftDateTime:
  case ftTimeStamp:
    return 8;
  case ftBCD:
    return qorvan::kBcdValueSize;
  case ftBytes:
    return size;
  case ftVarBytes:
    // Two bytes of length come before the data.
    return size + 2;
  default:
    return 0;
  }
}

int32_t DateTimeToNativeDate(qorvan::TDateTime value) {
  return qorvan::DateTimeToTimeStamp(value).Date;
}

int32_t DateTimeToNativeTime(qorvan::TDateTime value) {
  return qorvan::DateTimeToTimeStamp(value).Time;
}

double DateTimeToNativeDateTime(qorvan::TDateTime value) {
  qorvan::TTimeStamp stamp = qorvan::DateTimeToTimeStamp(value);
  // Both factors become doubles before they are multiplied, because a 32-bit product would
  // overflow from day 25 on (25 × 86,400,000 = 2,160,000,000). Day 2 at one second past midnight
  // gives 172,801,000.
  return static_cast<double>(stamp.Date) * static_cast<double>(qorvan::kMSecsPerDay) + stamp.Time;
}

qorvan::TDateTime NativeDateToDateTime(int32_t dayNumber) {
  return qorvan::TimeStampToDateTime({0, dayNumber});
}

qorvan::TDateTime NativeTimeToDateTime(int32_t msecs) {
  // A time alone is a fraction of a day with day part zero: 43,200,000 ms gives 0.5, which is
  // noon.
  return static_cast<double>(msecs) / static_cast<double>(qorvan::kMSecsPerDay);
}

qorvan::TDateTime NativeDateTimeToDateTime(double stamp) {
  // Rounding down, not toward zero, keeps the milliseconds from going negative: a stamp of -1
  // gives day -1 and 86,399,999 ms.
  double days = std::floor(stamp / static_cast<double>(qorvan::kMSecsPerDay));
  double msecs = stamp - days * static_cast<double>(qorvan::kMSecsPerDay);
  return qorvan::TimeStampToDateTime({static_cast<int32_t>(msecs), static_cast<int32_t>(days)});
}

void EncodeNative(TFieldType type, int size, const TVariant& value, uint8_t* buffer,
                  const TFormatSettings& fs, const std::string& fieldName) {
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftGuid: {
    // Conversion comes before the cut, so `size` counts CP1252 characters and no UTF-8 sequence is
    // split. Byte arrays are taken as they are, without conversion.
    std::string text =
        value.Type() == TVarType::varBytes ? value.RawBytes() : qorvan::Utf8ToCp1252(value.AsString(fs));
    size_t n = std::min(text.size(), static_cast<size_t>(size));
    // The text ends at its first zero byte, as DecodeNative would stop there anyway. Without one,
    // find gives npos and the minimum leaves n unchanged.
    size_t end = text.find('\0');
    n = std::min(n, end);
    // Clearing the whole field supplies the terminator and leaves no bytes of an earlier, longer
    // value behind.
    std::memset(buffer, 0, static_cast<size_t>(size) + 1);
    std::memcpy(buffer, text.data(), n);
    return;
  }
  case ftSmallint: {
    int64_t v = value.AsInteger(fs);
    CheckRange(v, -32768, 32767, value, TVarType::varSmallint);
    qorvan::PutInt16(buffer, static_cast<int16_t>(v));
    return;
  }
  case ftWord: {
    int64_t v = value.AsInteger(fs);
    CheckRange(v, 0, 65535, value, TVarType::varWord);
    qorvan::PutFixed16(buffer, static_cast<uint16_t>(v));
    return;
  }
  case ftBoolean:
    qorvan::PutFixed16(buffer, value.AsBoolean(fs) ? 1 : 0);
    return;
  case ftInteger:
  case ftAutoInc:
    qorvan::PutInt32(buffer, value.AsInteger(fs));
    return;
  case ftLargeint:
    qorvan::PutInt64(buffer, value.AsInt64(fs));
    return;
  case ftFloat:
    qorvan::PutDouble(buffer, value.AsFloat(fs));
    return;
  case ftCurrency:
    qorvan::PutDouble(buffer, static_cast<double>(value.AsCurrency(fs)) / qorvan::kCurrencyScale);
    return;
  case ftBCD:
    qorvan::CurrencyToBcd(value.AsCurrency(fs), 4, buffer);
    return;
  case ftDate:
    qorvan::PutInt32(buffer, DateTimeToNativeDate(value.AsDateTime(fs)));
    return;
  case ftTime:
    // The day part is dropped first, so a full date-time can be stored in a time field.
    qorvan::PutInt32(buffer, DateTimeToNativeTime(qorvan::TimeOf(value.AsDateTime(fs))));
    return;
  case ftDateTime:
  case ftTimeStamp:
    qorvan::PutDouble(buffer, DateTimeToNativeDateTime(value.AsDateTime(fs)));
    return;
  case ftBytes:
  case ftVarBytes: {
    const std::string& bytes = value.Type() == TVarType::varBytes ? value.RawBytes() : value.AsString(fs);
    size_t n = std::min(bytes.size(), static_cast<size_t>(size));
    uint8_t* data = buffer;
    if (type == ftVarBytes) {
      qorvan::PutFixed16(buffer, static_cast<uint16_t>(n));
      data += 2;
    }
    // Short values are padded with zeros. For ftVarBytes `data` already points past the length, so
    // the prefix survives.
    std::memset(data, 0, static_cast<size_t>(size));
    std::memcpy(data, bytes.data(), n);
    return;
  }
  default:
    DatabaseErrorFmt(msg::FieldTypeUnsupported, fieldName);
  }
}

TVariant DecodeNative(TFieldType type, int size, const uint8_t* buffer) {
  switch (type) {
  case ftString:
  case ftFixedChar:
  case ftWideString:
  case ftGuid: {
    const char* text = reinterpret_cast<const char*>(buffer);
    // The search for the terminator stops at `size`, so text that fills the field without one is
    // still read within bounds.
    return TVariant(qorvan::Cp1252ToUtf8(std::string(text, strnlen(text, static_cast<size_t>(size)))));
  }
  case ftSmallint:
    return TVariant(GetInt16(buffer));
  case ftWord:
    return TVariant(GetFixed16(buffer));
  case ftBoolean:
    return TVariant(GetFixed16(buffer) != 0);
  case ftInteger:
  case ftAutoInc:
    return TVariant(GetInt32(buffer));
  case ftLargeint:
    return TVariant(GetInt64(buffer));
  case ftFloat:
    return TVariant(GetDouble(buffer));
  case ftCurrency: {
    int64_t units = 0;
    double d = GetDouble(buffer) * qorvan::kCurrencyScale;
    // A double outside the int64 range must not be cast to it, so infinities, NaN and huge amounts
    // come back as a float Variant instead of a currency one.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
      return TVariant(GetDouble(buffer));
    }
    // Rounds to the nearest unit, halves away from zero: 2.5 gives 3 and -2.5 gives -3. Plain
    // truncation would lose a unit whenever the product falls just below a whole number.
    units = static_cast<int64_t>(d < 0 ? std::ceil(d - 0.5) : std::floor(d + 0.5));
    return TVariant::Currency(units);
  }
  case ftBCD:
    return TVariant::Currency(qorvan::BcdToCurrency(buffer));
  case ftDate:
    return TVariant::Date(NativeDateToDateTime(GetInt32(buffer)));
  case ftTime:
    return TVariant::Date(NativeTimeToDateTime(GetInt32(buffer)));
  case ftDateTime:
  case ftTimeStamp:
    return TVariant::Date(NativeDateTimeToDateTime(GetDouble(buffer)));
  case ftBytes:
    // Fixed bytes carry no length, so the padding is part of the result: 3 bytes stored in a field
    // of 5 come back as 5.
    return TVariant::Bytes(std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size)));
  case ftVarBytes: {
    // The stored length is capped at the field size, so a larger one cannot make the read run past
    // the data.
    size_t n = std::min<size_t>(GetFixed16(buffer), static_cast<size_t>(size));
    return TVariant::Bytes(std::string(reinterpret_cast<const char*>(buffer + 2), n));
  }
  default:
    return TVariant::Null();
  }
}

} // namespace platform
