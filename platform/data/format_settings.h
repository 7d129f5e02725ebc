#pragma once

// The formats with which fields and Variants write and read numbers and dates. One immutable value per
// dataset, defaulting to Brazilian Portuguese: decimal comma, thousands point, dd/mm/yyyy, hh:mm:ss.

#include <cstdint>
#include <string>

namespace platform {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongTimeFormat = "hh:mm:ss";
  // Locale of text comparisons in sorts, filters and locates (1046: Portuguese, Brazil).
  uint32_t LocaleID = 1046;
};

const TFormatSettings& DefaultFormatSettings();

} // namespace platform
