#pragma once

// The native value of a field in a record buffer, in the engine's value formats, so that cursor bytes
// go straight into field buffers:
//   string types   size + 1 bytes, zero-terminated 8-bit (CP1252) text
//   smallint 16-bit signed; word 16-bit unsigned; integer and autoinc 32-bit signed; largeint 64-bit
//   boolean        16-bit, 0 false, anything else true (written as 1)
//   float, currency  64-bit IEEE double
//   BCD            the 34-byte decimal record (precision 32, scale 4 when written)
//   date           32-bit day number, 1 January 0001 = 1
//   time           32-bit milliseconds since midnight
//   date-time      64-bit double: day number × 86,400,000 + milliseconds
//   bytes          size raw bytes; varbytes a 16-bit length and size bytes
// BLOB types keep no value in the record (0 bytes here). All values little-endian.

#include "platform/data/db_types.h"
#include "platform/data/format_settings.h"
#include "platform/data/variant.h"

#include <cstdint>

namespace platform {

// Bytes of the native value; 0 for BLOB types and types without a native form.
int NativeDataSize(TFieldType type, int size);

// Writes `value` converted to the field type. Text is UTF-8 in the Variant and cut to `size` CP1252
// bytes. Raises EVariantError or EConvertError when the value does not convert, EDatabaseError
// "Field '%s' is of an unsupported type" (with `fieldName`) for a type without a native form.
void EncodeNative(TFieldType type, int size, const TVariant& value, uint8_t* buffer,
                  const TFormatSettings& fs = DefaultFormatSettings(), const std::string& fieldName = "");

// The Variant of a native value: texts as UTF-8 strings, booleans, integers of their width, floats,
// currency (BCD and ftCurrency as currency values), dates and times as date Variants, bytes as byte
// arrays.
TVariant DecodeNative(TFieldType type, int size, const uint8_t* buffer);

// Native date, time and date-time values from and to TDateTime.
int32_t DateTimeToNativeDate(qorvan::TDateTime value);
int32_t DateTimeToNativeTime(qorvan::TDateTime value);
double DateTimeToNativeDateTime(qorvan::TDateTime value);
qorvan::TDateTime NativeDateToDateTime(int32_t dayNumber);
qorvan::TDateTime NativeTimeToDateTime(int32_t msecs);
qorvan::TDateTime NativeDateTimeToDateTime(double stamp);

} // namespace platform
