#pragma once

// Values of delimited import and export in the forms the user chose: dates, times and timestamps by a
// date format and a time format, floats and BCD values with a decimal separator character. Every other
// type goes through ConvertDataValue. Also ConvertDateTimeLiteral, which turns a text constant into a
// date, time or timestamp in the engine's literal forms.
//
// Each function works in place on a value buffer of bufferSize bytes (at least 34): on entry the
// zero-terminated text (import) or the stored value (export), on exit the stored value or the text
// (cut to bufferSize − 1 characters). The result is a success flag; nothing is raised. A type the
// function does not handle is left untouched with the result True. After False the buffer holds no
// valid value (an import stores 0, an export an empty text).
//
// `settings` stands for the process's current number and date formats: numbers read its decimal
// separator, the date export its month and day names and AM/PM texts. Any thread.

#include "engine/runtime/locale_settings.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/value_conversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

// Date (2), time (10) and timestamp (11): the text read with the date format, the time format, or the
// date format, a blank and the time format; stored as a day number, milliseconds of the day, or
// timestamp milliseconds.
bool ImportDateTimeValue(uint8_t* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, size_t bufferSize = kValueBufferSize);

// The stored date, time or timestamp written with the formats (a timestamp as date, blank, time).
bool ExportDateTimeValue(uint8_t* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TLocaleSettings& settings,
                         size_t bufferSize = kValueBufferSize);

// Float (7) as an 8-byte double, BCD (8) as a 34-byte BCD with `decimals` decimals, from text written
// with decimalChar as its decimal separator.
bool ImportNumberValue(uint8_t* buffer, uint8_t dataType, uint8_t decimals, char decimalChar,
                       const TLocaleSettings& settings = TLocaleSettings(),
                       size_t bufferSize = kValueBufferSize);

// The stored float (general text, at most 15 significant digits) or BCD (its currency value, at most
// four decimals) written with decimalChar as its decimal separator.
bool ExportNumberValue(uint8_t* buffer, uint8_t dataType, char decimalChar,
                       const TLocaleSettings& settings = TLocaleSettings(),
                       size_t bufferSize = kValueBufferSize);

// Date, time and timestamp from the engine's literal forms (yyyy-mm-dd, hh:mm[:ss[.n]] [AM|PM]).
bool ConvertDateTimeLiteral(uint8_t* buffer, uint8_t dataType, size_t bufferSize = kValueBufferSize);

// The number conversions behind the functions above. The readers replace every decimalChar by the
// settings' decimal separator and read the text under the settings (EConvertError on bad text); the
// writers write under the settings and replace every settings' separator by decimalChar.
double UserTextToFloat(std::string_view text, char decimalChar, const TLocaleSettings& settings);
TCurrency UserTextToCurr(std::string_view text, char decimalChar, const TLocaleSettings& settings);
std::string FloatToUserText(double value, char decimalChar, const TLocaleSettings& settings);
std::string CurrToUserText(TCurrency value, char decimalChar, const TLocaleSettings& settings);

} // namespace qorvan
