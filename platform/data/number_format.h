#pragma once

// Display formatting of numbers with picture formats such as ",0.00", "###,##0.000" or ",0.###", the
// one formatter that grids, edits and reports share, and the reading of the texts it writes.
//
// A format is an optional run of '#', '0' and ',' for the integer part, then optionally '.' and a run of
// '0' (digits always written) followed by '#' (digits written only when not zero). A ',' anywhere in the
// integer part asks for thousands grouping. The value is first taken to 15 significant digits (what a
// double faithfully holds, so 2.675 counts as 2.675) and then rounded half away from zero to the
// format's decimals. A result that rounds to zero carries no minus sign. Stateless and thread-safe.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

struct TNumberSeparators {
  char Decimal = ',';   // Brazilian Portuguese
  char Thousands = '.'; // Brazilian Portuguese
};

// Raised for a format outside the grammar above ("invalid number format '<format>'").
class ENumberFormatError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// The value written with `format`. NaN and infinities are written "NAN", "INF" and "-INF".
std::string FormatFloat(std::string_view format, double value, TNumberSeparators separators = {});

// The display format ",0." followed by `decimals` zeros (",0." for none), as the windows build it from
// the configured decimal places. Decimals below 0 count as 0.
std::string DecimalsFormat(int decimals);

// Reads a number as a person types it or as FormatFloat writes it: blanks around it, an optional sign,
// digits with optional thousands separators and one decimal separator. An empty text is 0. False on
// anything else (value left unchanged).
bool TryParseNumberText(std::string_view text, double& value, TNumberSeparators separators = {});

} // namespace platform
