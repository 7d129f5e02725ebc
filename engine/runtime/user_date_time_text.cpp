/*
 * Reads dates and times typed by a user according to a format. ReadFormat reduces the format to
 * the order of its letters, one separator and a 12-hour flag; NextPiece then cuts the text, and
 * the piece at index i belongs to the letter at index i. The collected numbers go through
 * TryEncodeDate or TryEncodeTime, and a refusal raises an EConvertError quoting the text. The
 * combined form splits at a blank and uses the two single readers.
 */
#include "engine/runtime/user_date_time_text.h"

#include "engine/runtime/convert_error.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/numbers.h"

#include <ctime>

namespace qorvan {

namespace {

[[noreturn]] void RaiseInvalid(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

// The parts of a user format: up to maxParts letters in order, the separator (0 for none) and whether
// an AM/PM marker asks for the 12-hour clock.
struct TFormatParts {
  char Letters[4] = {0, 0, 0, 0};
  int Count = 0;
  char Separator = 0;
  bool TwelveHour = false;
};

// For "dd/mm/yyyy" this gives the letters D, M, Y and the separator '/'. partLetters must be upper
// case, and maxParts at most 4, the size of Letters.
TFormatParts ReadFormat(std::string_view format, std::string_view partLetters, int maxParts,
                        bool timeFormat) {
  TFormatParts parts;
  char open = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = AsciiUpperChar(format[i]);
    if (c == ' ')
      continue;
    if (timeFormat && (c == 'A' || c == 'P')) {
      // The M of AM or PM is skipped here; otherwise it would count as a minute letter.
      if (i + 1 < format.size() && AsciiUpperChar(format[i + 1]) == 'M') {
        parts.TwelveHour = true;
        ++i;
      }
      continue;
    }
    if (partLetters.find(c) != std::string_view::npos) {
      // Repeated letters form one part, so "dd" counts once.
      if (c != open) {
        open = c;
        if (parts.Count < maxParts)
          parts.Letters[parts.Count] = c;
        ++parts.Count;
      }
      continue;
    }
    // The first other character becomes the separator and later ones are ignored: "hh:mm:ss.zzz"
    // keeps ':', and NextPiece deals with the full stop.
    if (parts.Separator == 0)
      parts.Separator = format[i];
  }
  if (parts.Count > maxParts)
    parts.Count = maxParts;
  return parts;
}

// The next piece of the text: up to the separator when it occurs in the rest, else (for times) up to a
// full stop, else the whole rest.
std::string_view NextPiece(std::string_view& rest, char separator, bool stopAtPoint) {
  // With ':' as separator, "10:20:30.125" gives 10 and 20; the rest "30.125" holds no ':' and is
  // cut at the full stop into 30 and 125.
  size_t end = separator != 0 ? rest.find(separator) : std::string_view::npos;
  if (end == std::string_view::npos && stopAtPoint)
    end = rest.find('.');
  if (end == std::string_view::npos) {
    std::string_view piece = rest;
    rest = {};
    return piece;
  }
  std::string_view piece = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return piece;
}

std::string Trim(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] == ' ')
    ++first;
  while (last > first && text[last - 1] == ' ')
    --last;
  return std::string(text.substr(first, last - first));
}

// Removes every occurrence of marker (either case) with the blanks around it; true when one was found.
bool RemoveMarker(std::string& piece, const char* marker) {
  bool found = false;
  // Written as i + 1 < size because size - 1 would wrap for an empty piece. The marker must be two
  // upper-case letters, as only the piece's characters are converted.
  for (size_t i = 0; i + 1 < piece.size();) {
    if (AsciiUpperChar(piece[i]) == marker[0] && AsciiUpperChar(piece[i + 1]) == marker[1]) {
      size_t from = i, to = i + 2;
      while (from > 0 && piece[from - 1] == ' ')
        --from;
      while (to < piece.size() && piece[to] == ' ')
        ++to;
      piece.erase(from, to - from);
      // The erase may have begun before i, so the walk resumes where the two remaining sides now
      // meet.
      i = from;
      found = true;
    } else {
      ++i;
    }
  }
  return found;
}

int32_t CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

} // namespace

TDateTime StrToDateWithFormat(std::string_view text, std::string_view dateFormat, int32_t currentYear,
                              int32_t twoDigitYearWindow) {
  const TFormatParts parts = ReadFormat(dateFormat, "DMY", 3, false);
  std::string_view rest = text;
  int32_t day = 0, month = 0, year = 0;
  // Stays at 4 when the format has no year letter, so the two-digit rule below is not applied.
  size_t yearLength = 4;
  try {
    for (int i = 0; i < 3; ++i) {
      const std::string_view piece = NextPiece(rest, parts.Separator, false);
      if (i >= parts.Count)
        continue;
      const int32_t value = AnsiStrToInt(std::string(piece));
      switch (parts.Letters[i]) {
      case 'D':
        day = value;
        break;
      case 'M':
        month = value;
        break;
      default:
        year = value;
        // The typed length decides, not the value: "05" is a short year, "0005" is year 5.
        yearLength = piece.size();
        break;
      }
    }
  } catch (const EConvertError&) {
    // The error from a single piece is replaced by one that quotes the whole text.
    RaiseInvalid(text, "date");
  }
  if (yearLength <= 2) {
    // The window starts twoDigitYearWindow years before the current year. With 2024 and a window
    // of 50 the pivot is 1974: "80" becomes 1980, while "24" becomes 1924, lies below the pivot
    // and moves to 2024. A window of 0 keeps the current century.
    const int32_t pivot = currentYear - twoDigitYearWindow;
    year += (pivot / 100) * 100;
    if (twoDigitYearWindow > 0 && year < pivot)
      year += 100;
  }
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value))
    RaiseInvalid(text, "date");
  return value;
}

TDateTime StrToDateWithFormat(std::string_view text, std::string_view dateFormat) {
  return StrToDateWithFormat(text, dateFormat, CurrentYear(), kTwoDigitYearCenturyWindow);
}

TDateTime StrToTimeWithFormat(std::string_view text, std::string_view timeFormat) {
  const TFormatParts parts = ReadFormat(timeFormat, "HMSZ", 4, true);
  std::string_view rest = text;
  int32_t values[4] = {0, 0, 0, 0}; // hour, minute, second, millisecond
  int32_t offset = 0;
  try {
    // All four rounds run even when the format has fewer letters, because an AM or PM in a later
    // piece must still set the offset.
    for (int i = 0; i < 4; ++i) {
      std::string piece(NextPiece(rest, parts.Separator, true));
      if (parts.TwelveHour) {
        // The marker must be gone before the number is converted: "20 pm" becomes "20" and sets
        // the offset to 12. A piece without a marker leaves an earlier offset in force.
        if (RemoveMarker(piece, "AM"))
          offset = 0;
        else if (RemoveMarker(piece, "PM"))
          offset = 12;
        else
          piece = Trim(piece);
      }
      if (i >= parts.Count)
        continue;
      const int32_t value = AnsiStrToInt(piece);
      switch (parts.Letters[i]) {
      case 'H':
        values[0] = value;
        break;
      case 'M':
        values[1] = value;
        break;
      case 'S':
        values[2] = value;
        break;
      default:
        values[3] = value;
        break;
      }
    }
  } catch (const EConvertError&) {
    RaiseInvalid(text, "time");
  }
  if (parts.TwelveHour) {
    // Hour 12 is the exception of the 12-hour clock: 12 AM is 0 and 12 PM stays 12, while 3 PM
    // becomes 15.
    if (values[0] == 12)
      values[0] = offset == 0 ? 0 : 12;
    else
      values[0] += offset;
  }
  TDateTime value = 0;
  if (!TryEncodeTime(values[0], values[1], values[2], values[3], value))
    RaiseInvalid(text, "time");
  return value;
}

TDateTime StrToDateTimeWithFormat(std::string_view text, std::string_view dateFormat,
                                  std::string_view timeFormat) {
  // Only the first blank splits, so "05/06/2024 10:20 PM" leaves "10:20 PM" as the time. A text
  // without a blank, or starting with one, has an empty half and is refused.
  const size_t blank = text.find(' ');
  const std::string_view dateText = text.substr(0, blank);
  const std::string_view timeText =
      blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  if (dateText.empty() || timeText.empty() || dateFormat.empty() || timeFormat.empty())
    RaiseInvalid(text, "date and time");
  // An error in either half quotes that half only.
  return CombineDateAndTime(StrToDateWithFormat(dateText, dateFormat),
                            StrToTimeWithFormat(timeText, timeFormat));
}

TDateTime CombineDateAndTime(TDateTime date, TDateTime time) {
  // Before 30 December 1899 the whole part counts back while the fraction still counts forward.
  return date < 0 ? date - time : date + time;
}

} // namespace qorvan
