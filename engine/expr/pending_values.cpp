#include "engine/expr/pending_values.h"

#include "engine/core/data_types.h"
#include "engine/core/date_time.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace qorvan::pending_values {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// A decimal integer with an optional sign and surrounding blanks; nothing else.
std::optional<int32_t> ReadInt(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Day number of a yyyy-mm-dd text.
std::optional<int32_t> ReadDate(std::string_view text) {
  const size_t first = text.find('-');
  if (first == std::string_view::npos)
    return std::nullopt;
  const size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  const auto year = ReadInt(text.substr(0, first));
  const auto month = ReadInt(text.substr(first + 1, second - first - 1));
  const auto day = ReadInt(text.substr(second + 1));
  TDateTime unused;
  if (!year || !month || !day || !TryEncodeDate(*year, *month, *day, unused))
    return std::nullopt;
  return DateToDayNumber(*year, *month, *day);
}

// Milliseconds since midnight of an hh:mm[:ss[.ms]] [AM|PM] text.
std::optional<int32_t> ReadTime(std::string_view input) {
  std::string text(input);
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  bool twelveHour = false;
  bool pm = false;
  if (size_t at = upper.find("AM"); at != std::string::npos) {
    text.erase(at, 2);
    twelveHour = true;
  } else if (at = upper.find("PM"); at != std::string::npos) {
    text.erase(at, 2);
    twelveHour = true;
    pm = true;
  }
  const std::string_view rest = Trim(text);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  auto hour = ReadInt(rest.substr(0, colon));
  std::optional<int32_t> minute, second = 0, msec = 0;
  const std::string_view afterHour = rest.substr(colon + 1);
  const size_t colon2 = afterHour.find(':');
  if (colon2 == std::string_view::npos) {
    minute = ReadInt(afterHour);
  } else {
    minute = ReadInt(afterHour.substr(0, colon2));
    const std::string_view seconds = afterHour.substr(colon2 + 1);
    const size_t point = seconds.find('.');
    if (point == std::string_view::npos) {
      second = ReadInt(seconds);
    } else {
      second = ReadInt(seconds.substr(0, point));
      msec = ReadInt(seconds.substr(point + 1));
    }
  }
  if (!hour || !minute || !second || !msec)
    return std::nullopt;
  int32_t h = *hour;
  if (twelveHour) {
    if (h == 12)
      h = pm ? 12 : 0;
    else if (pm)
      h += 12;
  }
  TDateTime unused;
  if (!TryEncodeTime(h, *minute, *second, *msec, unused))
    return std::nullopt;
  return ((h * 60 + *minute) * 60 + *second) * 1000 + *msec;
}

// Timestamp milliseconds of a date, a time (on the date-time's day 0), or both separated by a blank.
std::optional<double> ReadTimeStamp(std::string_view text) {
  int32_t day = kDateDelta;
  int32_t msecs = 0;
  if (const size_t blank = text.find(' '); blank != std::string_view::npos) {
    const auto date = ReadDate(text.substr(0, blank));
    const auto time = ReadTime(text.substr(blank + 1));
    if (!date || !time)
      return std::nullopt;
    day = *date;
    msecs = *time;
  } else if (text.find(':') != std::string_view::npos) {
    const auto time = ReadTime(text);
    if (!time)
      return std::nullopt;
    msecs = *time;
  } else {
    const auto date = ReadDate(text);
    if (!date)
      return std::nullopt;
    day = *date;
  }
  return static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + msecs;
}

} // namespace

int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value) {
  if (value == nullptr)
    return 0;
  switch (dataType) {
  case dtSmallInt: {
    int16_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
  case dtWord: {
    uint16_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
  case dtInteger:
  case dtLargeInt: { // the low 32 bits of a little-endian largeint come first
    uint32_t v;
    std::memcpy(&v, value, sizeof v);
    return static_cast<int32_t>(v);
  }
  default:
    return 0;
  }
}

bool ConvertDateTimeLiteral(uint8_t* buffer, size_t bufferSize, uint8_t dataType) {
  if (buffer == nullptr || bufferSize < 8)
    return false;
  const auto* chars = reinterpret_cast<const char*>(buffer);
  const std::string text(chars, strnlen(chars, bufferSize));
  switch (dataType) {
  case dtDate:
    if (const auto day = ReadDate(text)) {
      std::memcpy(buffer, &*day, sizeof *day);
      return true;
    }
    return false;
  case dtTime:
    if (const auto msecs = ReadTime(text)) {
      std::memcpy(buffer, &*msecs, sizeof *msecs);
      return true;
    }
    return false;
  case dtTimeStamp:
    if (const auto stamp = ReadTimeStamp(text)) {
      std::memcpy(buffer, &*stamp, sizeof *stamp);
      return true;
    }
    return false;
  default:
    return false;
  }
}

} // namespace qorvan::pending_values
