/*
 * Turns numbers, dates and booleans into text and back by handing the work to the runtime's
 * routines with the separators and patterns of the given format settings. The writers pass a value
 * through directly or with a locale record built by LocaleOf. The readers either return a value or
 * raise a conversion error that quotes the caller's text as it was passed, before trimming.
 * RoundToInt64 stands apart: it reports failure by its result, so the caller chooses the error.
 */
#include "platform/data/value_text.h"

#include "platform/data/db_error.h"

#include "engine/runtime/convert_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/text_routines.h"
#include "engine/runtime/user_date_time_text.h"

#include <cmath>

namespace platform {

namespace {

// The date and time separators are fixed to '/' and ':' here; only the decimal and thousand
// separators and the two patterns come from the settings.
qorvan::TLocaleSettings LocaleOf(const TFormatSettings& fs) {
  qorvan::TLocaleSettings settings;
  settings.DecimalSeparator = fs.DecimalSeparator;
  settings.ThousandSeparator = fs.ThousandSeparator;
  settings.DateSeparator = '/';
  settings.ShortDateFormat = fs.ShortDateFormat;
  settings.LongTimeFormat = fs.LongTimeFormat;
  settings.TimeSeparator = ':';
  return settings;
}

std::string Trimmed(std::string_view text) {
  return std::string(qorvan::TrimBlanks(text));
}

} // namespace

std::string FloatToText(double value, const TFormatSettings& fs) {
  return qorvan::FloatToGeneralText(value, fs.DecimalSeparator);
}

std::string CurrencyValueToText(qorvan::TCurrency value, const TFormatSettings& fs) {
  return qorvan::CurrencyToText(value, fs.DecimalSeparator);
}

std::string DateToText(qorvan::TDateTime value, const TFormatSettings& fs) {
  return qorvan::FormatUserDateTime(fs.ShortDateFormat, value, LocaleOf(fs));
}

std::string TimeToText(qorvan::TDateTime value, const TFormatSettings& fs) {
  return qorvan::FormatUserDateTime(fs.LongTimeFormat, value, LocaleOf(fs));
}

std::string FormatDateTimeText(std::string_view format, qorvan::TDateTime value, const TFormatSettings& fs) {
  return qorvan::FormatUserDateTime(format, value, LocaleOf(fs));
}

std::string DateTimeToText(qorvan::TDateTime value, const TFormatSettings& fs) {
  qorvan::TTimeStamp stamp = qorvan::DateTimeToTimeStamp(value);
  // The day is tested before the time, so a value of 0 shows its midnight time instead of an empty
  // text. 0.5 gives only a time, 2.0 only a date and 2.5 both.
  if (stamp.Date == qorvan::kDateDelta) {
    return TimeToText(value, fs);
  }
  if (stamp.Time == 0) {
    return DateToText(value, fs);
  }
  return DateToText(value, fs) + " " + TimeToText(value, fs);
}

int64_t TextToInt64(std::string_view text) {
  int64_t value = 0;
  if (!qorvan::TryStrToInt64(Trimmed(text), value)) {
    qorvan::RaiseConvertError(msg::InvalidIntegerValue, text);
  }
  return value;
}

double TextToFloat(std::string_view text, const TFormatSettings& fs) {
  double value = 0;
  if (!qorvan::TryTextToFloat(text, fs.DecimalSeparator, value)) {
    qorvan::RaiseConvertError(msg::InvalidFloatValue, text);
  }
  return value;
}

qorvan::TCurrency TextToCurrency(std::string_view text, const TFormatSettings& fs) {
  qorvan::TCurrency value = 0;
  if (!qorvan::TryTextToCurrency(text, fs.DecimalSeparator, value)) {
    qorvan::RaiseConvertError(msg::InvalidFloatValue, text);
  }
  return value;
}

// Accepts the two words in any case, then any whole number, where nonzero means true: "-1" and "5"
// are true, "0" is false. There is no return after the last call, so RaiseConvertError must not
// return.
bool TextToBoolean(std::string_view text) {
  std::string t = Trimmed(text);
  if (qorvan::CompareTextIgnoreCase(t, msg::TrueText) == 0) {
    return true;
  }
  if (qorvan::CompareTextIgnoreCase(t, msg::FalseText) == 0) {
    return false;
  }
  int64_t number = 0;
  if (qorvan::TryStrToInt64(t, number)) {
    return number != 0;
  }
  qorvan::RaiseConvertError(msg::InvalidBoolValue, text);
}

qorvan::TDateTime TextToDate(std::string_view text, const TFormatSettings& fs) {
  try {
    return qorvan::StrToDateWithFormat(Trimmed(text), fs.ShortDateFormat);
  } catch (const qorvan::EConvertError&) {
    qorvan::RaiseConvertError(msg::InvalidDateValue, text);
  }
}

qorvan::TDateTime TextToTime(std::string_view text, const TFormatSettings& fs) {
  try {
    return qorvan::StrToTimeWithFormat(Trimmed(text), fs.LongTimeFormat);
  } catch (const qorvan::EConvertError&) {
    qorvan::RaiseConvertError(msg::InvalidTimeValue, text);
  }
}

qorvan::TDateTime TextToDateTime(std::string_view text, const TFormatSettings& fs) {
  std::string t = Trimmed(text);
  try {
    // The shape of the text picks the reader: without a blank, a colon means a time and anything
    // else a date; with a blank both parts are expected. Trimming has to come first, or a trailing
    // blank would send a plain date to the combined reader.
    if (t.find(' ') == std::string::npos) {
      return t.find(':') != std::string::npos ? qorvan::StrToTimeWithFormat(t, fs.LongTimeFormat)
                                              : qorvan::StrToDateWithFormat(t, fs.ShortDateFormat);
    }
    return qorvan::StrToDateTimeWithFormat(t, fs.ShortDateFormat, fs.LongTimeFormat);
  } catch (const qorvan::EConvertError&) {
    qorvan::RaiseConvertError(msg::InvalidDateTimeValue, text);
  }
}

bool RoundToInt64(double value, int64_t& result) {
  // NaN must be stopped here, since it would pass both range comparisons below.
  if (!std::isfinite(value)) {
    return false;
  }
  // 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
  double rounded = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
  // The upper bound is 2^63, one more than the largest int64_t, so it is excluded; -2^63 itself
  // fits and is allowed.
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
    return false;
  }
  result = static_cast<int64_t>(rounded);
  return true;
}

} // namespace platform
