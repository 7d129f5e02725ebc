#pragma once

// The number and date formats of one locale, and their defaults per locale. The engine object keeps
// one process-wide set (TDataEngine::GetLocaleSettings / SetLocaleSettings); code that reads or writes
// values in a table's locale switches that set under the engine's locale lock.

#include <array>
#include <cstdint>
#include <string>

namespace qorvan {

struct TLocaleSettings {
  std::string CurrencyString;
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  uint8_t CurrencyDecimals = 2;
  char DateSeparator = '-';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  char TimeSeparator = ':';
  std::string TimeAMString;
  std::string TimePMString;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames; // Sunday first
  std::array<std::string, 7> LongDayNames;  // Sunday first

  bool operator==(const TLocaleSettings&) const = default;
};

// The formats of a locale. Locale 0 has fixed values ("yyyy-mm-dd", "hh:mm", English names, ...);
// any other locale is read from the system's locale data without user overrides, each item falling
// back to its own default when the locale or the item is not available.
TLocaleSettings GetDefaultLocaleSettings(int32_t localeID);

} // namespace qorvan
