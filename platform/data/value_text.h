#pragma once

// Numbers and dates as the texts fields and Variants show and read, in a dataset's format settings.
// Readers raise EConvertError with the platform's texts ("'x' is not a valid integer value").

#include "platform/data/format_settings.h"

#include "engine/runtime/date_time.h"
#include "engine/runtime/numbers.h"

#include <string>
#include <string_view>

namespace platform {

std::string FloatToText(double value, const TFormatSettings& fs);
std::string CurrencyValueToText(qorvan::TCurrency value, const TFormatSettings& fs);
// "dd/mm/yyyy", the time "hh:mm:ss", both with a blank between; a date-time without time shows only
// the date, one on day 0 (30/12/1899) only the time.
std::string DateToText(qorvan::TDateTime value, const TFormatSettings& fs);
std::string TimeToText(qorvan::TDateTime value, const TFormatSettings& fs);
std::string DateTimeToText(qorvan::TDateTime value, const TFormatSettings& fs);
// A date-time written by a picture format ("dd/mm/yyyy hh:nn").
std::string FormatDateTimeText(std::string_view format, qorvan::TDateTime value, const TFormatSettings& fs);

int64_t TextToInt64(std::string_view text);
double TextToFloat(std::string_view text, const TFormatSettings& fs);
qorvan::TCurrency TextToCurrency(std::string_view text, const TFormatSettings& fs);
bool TextToBoolean(std::string_view text);
qorvan::TDateTime TextToDate(std::string_view text, const TFormatSettings& fs);
qorvan::TDateTime TextToTime(std::string_view text, const TFormatSettings& fs);
qorvan::TDateTime TextToDateTime(std::string_view text, const TFormatSettings& fs);

// Halves away from zero; false when the value is not finite or leaves the 64-bit range.
bool RoundToInt64(double value, int64_t& result);

} // namespace platform
