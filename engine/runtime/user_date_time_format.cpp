/*
 * Formats a date-time value by a user's format string. FormatUserDateTime decodes the value once
 * into TParts, and TFormatter walks the format, appending to one output string. Letters are read
 * in runs without regard to case, and the length of a run picks the form of the part. Specifiers
 * that stand for a format of the locale settings call Append again through Nested, with a depth
 * that stops endless recursion.
 */
#include "engine/runtime/convert_error.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/user_date_time_text.h"

#include <cmath>

namespace qorvan {

namespace {

// Pads with zeros to the width but never cuts: 5 in width 2 gives "05", 2024 in width 2 stays
// "2024".
void AppendNumber(std::string& out, int32_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    out.append(static_cast<size_t>(width) - digits.size(), '0');
  out += digits;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  // The position must not exceed the text's size, since the unsigned subtraction would wrap.
  if (text.size() - at < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiUpperChar(text[at + i]) != AsciiUpperChar(prefix[i]))
      return false;
  return true;
}

// Whether an AM/PM specifier follows position from (outside quoted text): hours then run 1 to 12.
bool HasAmPmAfter(std::string_view format, size_t from) {
  for (size_t i = from; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      const size_t close = format.find(c, i + 1);
      // An unclosed quote makes the rest of the format literal, so no marker can follow.
      if (close == std::string_view::npos)
        return false;
      i = close;
    } else if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
               StartsWithNoCase(format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Month and DayOfWeek count from 1, and the formatter subtracts 1 to index the name arrays.
struct TParts {
  int32_t Year, Month, Day, Hour, Minute, Second, MSec, DayOfWeek;
  bool HasTime;
};

class TFormatter {
public:
  // Both arguments are kept as references and must outlive the formatter.
  TFormatter(const TParts& parts, const TLocaleSettings& settings) : FParts(parts), FSettings(settings) {}

  void Append(std::string_view format, int depth) {
    // Remembers whether the last date or time letter was an hour, so that M can mean minutes.
    // Separators and quoted text leave it alone, which is why "hh:mm" works; each nested format
    // starts with its own flag.
    bool lastWasHour = false;
    for (size_t i = 0; i < format.size();) {
      const char c = format[i];
      const char u = AsciiUpperChar(c);
      if (c == '\'' || c == '"') {
        const size_t close = format.find(c, i + 1);
        // Without a closing quote the literal runs to the end of the format. Otherwise the walk
        // resumes after the closing quote.
        const size_t end = close == std::string_view::npos ? format.size() : close;
        FOut.append(format.substr(i + 1, end - i - 1));
        i = end == format.size() ? end : end + 1;
        continue;
      }
      if (u == 'A') {
        if (StartsWithNoCase(format, i, "am/pm")) {
          const bool pm = FParts.Hour >= 12;
          // The marker is copied from the format and so keeps its case: in "AM/PM" the offset 3
          // picks "PM". The "ampm" form takes the locale's strings instead.
          FOut.append(format.substr(i + (pm ? 3 : 0), 2));
          i += 5;
        } else if (StartsWithNoCase(format, i, "a/p")) {
          FOut += format[i + (FParts.Hour >= 12 ? 2 : 0)];
          i += 3;
        } else if (StartsWithNoCase(format, i, "ampm")) {
          FOut += FParts.Hour >= 12 ? FSettings.TimePMString : FSettings.TimeAMString;
          i += 4;
        } else {
          FOut += c;
          ++i;
        }
        continue;
      }
      size_t run = 1;
      // Letters of either case belong to one run, so "Yy" counts as two.
      while (i + run < format.size() && AsciiUpperChar(format[i + run]) == u)
        ++run;
      bool consumed = true;
      switch (u) {
      case 'Y':
        if (run <= 2)
          AppendNumber(FOut, FParts.Year % 100, 2);
        else
          AppendNumber(FOut, FParts.Year, 4);
        break;
      case 'M':
        // After an hour M is the minute: "hh:mm" gives hour and minute, while in "hh:nn mm" the N
        // clears the flag and M is the month again.
        if (lastWasHour)
          AppendNumber(FOut, FParts.Minute, run == 1 ? 1 : 2);
        else if (run <= 2)
          AppendNumber(FOut, FParts.Month, static_cast<int>(run));
        else
          FOut += run == 3 ? FSettings.ShortMonthNames[FParts.Month - 1]
                           : FSettings.LongMonthNames[FParts.Month - 1];
        break;
      case 'D':
        if (run <= 2)
          AppendNumber(FOut, FParts.Day, static_cast<int>(run));
        else if (run == 3)
          FOut += FSettings.ShortDayNames[FParts.DayOfWeek - 1];
        else if (run == 4)
          FOut += FSettings.LongDayNames[FParts.DayOfWeek - 1];
        else
          Nested(run == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, depth);
        break;
      case 'H': {
        int32_t hour = FParts.Hour;
        // On the 12-hour clock 0 becomes 12, 13 becomes 1 and 12 stays 12. The search covers only
        // the format string being expanded, not the one that nests it.
        if (HasAmPmAfter(format, i + run)) {
          hour %= 12;
          if (hour == 0)
            hour = 12;
        }
        AppendNumber(FOut, hour, run == 1 ? 1 : 2);
        break;
      }
      case 'N':
        AppendNumber(FOut, FParts.Minute, run == 1 ? 1 : 2);
        break;
      case 'S':
        AppendNumber(FOut, FParts.Second, run == 1 ? 1 : 2);
        break;
      case 'Z':
        // One Z prints 7 milliseconds as "7", a longer run as "007".
        AppendNumber(FOut, FParts.MSec, run == 1 ? 1 : 3);
        break;
      case 'T':
        Nested(run == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth);
        break;
      case 'C':
        Nested(FSettings.ShortDateFormat, depth);
        if (FParts.HasTime) {
          FOut += ' ';
          Nested(FSettings.LongTimeFormat, depth);
        }
        break;
      default:
        consumed = false;
        break;
      }
      // Only one character is copied even when the run is longer; the next rounds copy the others,
      // so each keeps its own case.
      if (!consumed) {
        FOut += c;
        ++i;
        continue;
      }
      lastWasHour = u == 'H';
      i += run;
    }
  }

  std::string& Out() { return FOut; }

private:
  // The settings' own formats are expanded once; a format that names itself again stops there.
  void Nested(const std::string& format, int depth) {
    // The caller's format has depth 0, so formats at depths 1 and 2 are expanded and a deeper one
    // adds nothing.
    if (depth < 2)
      Append(format, depth + 1);
  }

  const TParts& FParts;
  const TLocaleSettings& FSettings;
  std::string FOut;
};

} // namespace

std::string FormatUserDateTime(std::string_view format, TDateTime value, const TLocaleSettings& settings) {
  // Infinities and NaN have no date to decode, so they are refused first.
  if (!std::isfinite(value))
    throw EConvertError("Invalid date-time value");
  TParts parts{};
  DecodeDate(value, parts.Year, parts.Month, parts.Day);
  DecodeTime(value, parts.Hour, parts.Minute, parts.Second, parts.MSec);
  parts.DayOfWeek = DayOfWeek(value);
  // Judged by the decoded parts; at midnight the C specifier prints the date without a time.
  parts.HasTime = parts.Hour != 0 || parts.Minute != 0 || parts.Second != 0 || parts.MSec != 0;
  TFormatter formatter(parts, settings);
  formatter.Append(format, 0);
  // Out returns a reference, so without the move the string would be copied.
  return std::move(formatter.Out());
}

} // namespace qorvan
