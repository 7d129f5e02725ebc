#pragma once

// Conversion of tables written by older versions of the engine (versions 0 to 5) to the current
// format. The old files are read as they are; the new data, index and BLOB files are written in full
// under temporary names before any of them takes the table's place.
//
// Old layouts, all integers little-endian:
//   data file:   header (127, closed_table_header.h) | field definitions (265 each in versions 0 to 2,
//                768 each in 3 to 5) | records of the old record length
//   index file:  header (2,560 bytes in versions 0 to 2, 4,096 in 3 to 5) | pages of 4,096 bytes,
//                page p at p x 4,096, the next page of a chain at offset 7
//   BLOB file:   header (512) | blocks of the old block size, whose first two words (previous, next)
//                and the header's next free (25) and next ending (29) block are byte offsets before
//                version 5 and block numbers from it on

#include <cstdint>
#include <string>

namespace qorvan {

struct TLocaleSettings;

// The text of an old default, minimum or maximum in the current form: for dates, times and timestamps
// the words DATE, TIME and NOW (any case) become CURRENT_DATE, CURRENT_TIME and CURRENT_TIMESTAMP as
// the type allows, and a date in the locale's short date format (for dates and timestamps) takes the
// yyyy-mm-dd form; a float or BCD text is read in the locale's number format and written with a point
// (EConvertError when it is not a number). Every other text, times included, stays as it is.
std::string UpgradeValueText(const std::string& text, uint8_t dataType, const TLocaleSettings& settings);

} // namespace qorvan
