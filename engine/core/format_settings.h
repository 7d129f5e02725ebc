#pragma once

// The user's number, date and time formats as one immutable value. The engine never changes process
// state for them: whoever knows the user's or a table's formats builds a TFormatSettings and passes it
// to the routines that need it. The defaults are the engine's neutral forms.

#include <string>

namespace qorvan {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  // The order of day (d), month (m) and year (y) in a short date, e.g. "dd/mm/yyyy"; only the order of
  // the first d, m and y matters to the readers.
  std::string ShortDateFormat = "mm/dd/yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
};

inline const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

} // namespace qorvan
