/*
 * Builds the number, currency, date and time formats of one locale from ICU's data and hands out
 * copies from a cache shared by the whole process. A locale not yet cached first gets English
 * names and fixed defaults, so that whatever the ICU readers leave alone still holds a value.
 * ICU's patterns are then translated: currency patterns into form numbers, date patterns into the
 * engine's letters, while a time pattern only tells the clock, the leading zero and the separator.
 * Text from ICU is converted to CP1252 on its way into the settings.
 */
#include "engine/runtime/locale_settings.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_ids.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace qorvan {
namespace {

constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonths = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
// Sunday comes first, the same order in which ICU's weekday names are later copied over these.
constexpr std::array<const char*, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// The negative currency forms, by number: $ stands for the currency, 1 for the amount.
constexpr std::array<const char*, 16> kNegativeCurrencyForms = {
    "($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
    "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};

void SetEnglishNames(TLocaleSettings& settings) {
  for (size_t i = 0; i < 12; ++i) {
    settings.ShortMonthNames[i] = kShortMonths[i];
    settings.LongMonthNames[i] = kLongMonths[i];
  }
  for (size_t i = 0; i < 7; ++i) {
    settings.ShortDayNames[i] = kShortDays[i];
    settings.LongDayNames[i] = kLongDays[i];
  }
}

// The buffer of a UnicodeString need not end in a null, so the length bounds the copy.
std::string ToText(const icu::UnicodeString& text) {
  std::u16string utf16(reinterpret_cast<const char16_t*>(text.getBuffer()),
                       static_cast<size_t>(text.length()));
  for (char16_t& c : utf16)
    if (c == u'\u202F') // narrow no-break space: the plain no-break space is its CP1252 form
      c = u'\u00A0';
  return Utf16ToCp1252(utf16);
}

// The narrow no-break space counts here because patterns are examined as ICU gives them, before
// ToText replaces it.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\u00A0' || c == u'\u202F';
}

// Placement of the currency symbol in a positive currency pattern: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
uint8_t CurrencyFormatOf(const icu::UnicodeString& pattern) {
  // U+00A4 is the placeholder that ICU patterns use for the currency symbol. The first one found
  // belongs to the positive half, which precedes any semicolon.
  int32_t symbol = pattern.indexOf(static_cast<char16_t>(0x00A4));
  int32_t digit = pattern.indexOf(u'#');
  // The amount starts at the first '#'; a pattern such as "0.00" has none and starts at its '0'.
  if (digit < 0)
    digit = pattern.indexOf(u'0');
  if (symbol < 0 || digit < 0)
    return 0;
  if (symbol < digit)
    return (symbol + 1 < pattern.length() && IsBlank(pattern.charAt(symbol + 1))) ? 2 : 0;
  // For "#,##0.00 ¤" the digit is at 0, the symbol at 9 and a blank at 8, which gives 3; without
  // the blank it is 1.
  return (symbol > 0 && IsBlank(pattern.charAt(symbol - 1))) ? 3 : 1;
}

// The negative form number of a currency pattern ("pos" or "pos;neg"), 0 when none matches.
uint8_t NegativeCurrencyFormatOf(const icu::UnicodeString& pattern) {
  // Reduces the negative pattern to its bare shape and looks that up in the table.
  // "¤#,##0.00;(¤#,##0.00)" becomes "($1)", number 0; "#,##0.00 ¤" has no negative half, is read
  // as "-#,##0.00 ¤" and becomes "-1 $", number 8.
  icu::UnicodeString negative;
  int32_t semicolon = pattern.indexOf(u';');
  if (semicolon >= 0)
    pattern.extractBetween(semicolon + 1, pattern.length(), negative);
  else
    negative = icu::UnicodeString(u"-") + pattern;
  std::string form;
  bool inAmount = false;
  for (int32_t i = 0; i < negative.length(); ++i) {
    char16_t c = negative.charAt(i);
    bool amountChar = c == u'#' || c == u'0' || c == u',' || c == u'.';
    // A whole run such as "#,##0.00" adds a single '1', so the number of digits and the grouping
    // do not affect the match.
    if (amountChar) {
      if (!inAmount)
        form += '1';
      inAmount = true;
      continue;
    }
    inAmount = false;
    // Characters outside these cases, such as invisible direction marks, add nothing to the shape.
    if (c == 0x00A4)
      form += '$';
    else if (IsBlank(c))
      form += ' ';
    else if (c == u'-' || c == u'(' || c == u')')
      form += static_cast<char>(c);
  }
  for (size_t i = 0; i < kNegativeCurrencyForms.size(); ++i)
    if (form == kNegativeCurrencyForms[i])
      return static_cast<uint8_t>(i);
  return 0;
}

// A date pattern of the locale data in the letters the engine's date formatting reads: day names
// "ddd"/"dddd", months "M" to "MMMM", days "d"/"dd", years "yyyy"; quoted text kept; eras dropped.
std::string ToDateFormat(const icu::UnicodeString& pattern) {
  // Walks the pattern one quoted section or one run of equal characters at a time: "EEEE, MMMM d,
  // y" becomes "dddd, MMMM d, yyyy".
  std::string result;
  for (int32_t i = 0; i < pattern.length();) {
    char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      int32_t end = pattern.indexOf(u'\'', i + 1);
      // With no closing quote the rest of the pattern is taken as quoted, which also lets the loop
      // end.
      if (end < 0)
        end = pattern.length() - 1;
      icu::UnicodeString quoted;
      pattern.extractBetween(i, end + 1, quoted);
      result += ToText(quoted);
      i = end + 1;
      continue;
    }
    int32_t run = 1;
    while (i + run < pattern.length() && pattern.charAt(i + run) == c)
      ++run;
    switch (c) {
    case u'E':
    case u'c':
      result += run >= 4 ? "dddd" : "ddd";
      break;
    case u'M':
    case u'L':
      // Longer runs are cut to four letters, so the narrow form "MMMMM" becomes the full month
      // name.
      result += std::string(static_cast<size_t>(std::min(run, 4)), 'M');
      break;
    case u'd':
      result += run >= 2 ? "dd" : "d";
      break;
    case u'y':
    case u'Y':
    case u'u':
      // The run length is ignored on purpose of a four-digit year: "M/d/yy" gives "M/d/yyyy".
      result += "yyyy";
      break;
    default:
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        break; // eras and other fields the engine does not format
      result += ToText(icu::UnicodeString(pattern, i, run));
    }
    i += run;
  }
  // Dropping a field can leave a separator at either end.
  while (!result.empty() && (result.back() == ' ' || result.back() == ','))
    result.pop_back();
  while (!result.empty() && (result.front() == ' ' || result.front() == ','))
    result.erase(result.begin());
  return result;
}

// Only the concrete ICU classes can give their pattern, hence the casts. A null or different
// formatter gives an empty pattern, which ToDateFormat turns into an empty format, and the callers
// then keep their default.
icu::UnicodeString PatternOf(const icu::Format* format) {
  icu::UnicodeString pattern;
  if (auto simple = dynamic_cast<const icu::SimpleDateFormat*>(format))
    simple->toPattern(pattern);
  else if (auto decimal = dynamic_cast<const icu::DecimalFormat*>(format))
    decimal->toPattern(pattern);
  return pattern;
}

void ReadNumberFormats(const icu::Locale& locale, TLocaleSettings& settings) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    std::string currency = ToText(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    if (!currency.empty())
      settings.CurrencyString = currency;
    std::string thousands = ToText(symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    // The setting holds one byte, so a symbol that converts to none or several leaves the default
    // in place. A narrow no-break space fits because ToText first turns it into the plain one.
    if (thousands.size() == 1)
      settings.ThousandSeparator = thousands[0];
    std::string decimal = ToText(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    if (decimal.size() == 1)
      settings.DecimalSeparator = decimal[0];
  }
  // ICU calls do nothing when handed a status that already holds a failure, so without this reset
  // a failure to read the symbols would also lose the currency format.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currencyFormat(
      icu::NumberFormat::createCurrencyInstance(locale, status));
  if (U_SUCCESS(status) && currencyFormat) {
    icu::UnicodeString pattern = PatternOf(currencyFormat.get());
    settings.CurrencyFormat = CurrencyFormatOf(pattern);
    settings.NegCurrFormat = NegativeCurrencyFormatOf(pattern);
    settings.CurrencyDecimals = static_cast<uint8_t>(currencyFormat->getMinimumFractionDigits());
  }
}

void ReadDateFormats(const icu::Locale& locale, TLocaleSettings& settings) {
  // This factory takes no status and reports failure by a null pointer; the caller owns the
  // result.
  std::unique_ptr<icu::DateFormat> shortDate(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  if (shortDate) {
    icu::UnicodeString pattern = PatternOf(shortDate.get());
    std::string format = ToDateFormat(pattern);
    if (!format.empty())
      settings.ShortDateFormat = format;
    // The first character that is not a field letter, quote or space is the separator: '/' in
    // "M/d/yyyy", '.' in "dd.MM.yyyy".
    for (char c : format)
      if (c != 'd' && c != 'M' && c != 'y' && c != '\'' && c != ' ') {
        settings.DateSeparator = c;
        break;
      }
  }
  // The full style is used because it includes the weekday, as the default long format does.
  std::unique_ptr<icu::DateFormat> longDate(
      icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
  if (longDate) {
    std::string format = ToDateFormat(PatternOf(longDate.get()));
    if (!format.empty())
      settings.LongDateFormat = format;
  }

  // These starting values give "h:mm AMPM", the same as the default, when no time pattern or hour
  // letter is found.
  bool leadingZeroHours = false;
  bool twelveHourClock = true;
  std::unique_ptr<icu::DateFormat> shortTime(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  if (shortTime) {
    icu::UnicodeString pattern = PatternOf(shortTime.get());
    for (int32_t i = 0; i < pattern.length(); ++i) {
      char16_t c = pattern.charAt(i);
      // In ICU patterns 'H' and 'k' are hours of a 24-hour clock, 'h' and 'K' of a 12-hour one.
      if (c == u'H' || c == u'h' || c == u'k' || c == u'K') {
        twelveHourClock = c == u'h' || c == u'K';
        leadingZeroHours = i + 1 < pattern.length() && pattern.charAt(i + 1) == c;
        // Steps over one or two hour letters: in "HH:mm" the separator is at 2, in "h:mm a" at 1.
        // A quote there starts literal text, so the default separator stays.
        int32_t after = i + (leadingZeroHours ? 2 : 1);
        if (after < pattern.length()) {
          std::string separator = ToText(icu::UnicodeString(pattern, after, 1));
          if (separator.size() == 1 && separator[0] != '\'')
            settings.TimeSeparator = separator[0];
        }
        break;
      }
    }
  }
  // The time formats are composed anew instead of translated: "HH:mm" gives "hh:mm" and
  // "hh:mm:ss", "h:mm a" gives "h:mm AMPM" and "h:mm:ss AMPM".
  std::string hour = leadingZeroHours ? "hh" : "h";
  std::string suffix = twelveHourClock ? " AMPM" : "";
  settings.ShortTimeFormat = hour + ":mm" + suffix;
  settings.LongTimeFormat = hour + ":mm:ss" + suffix;

  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  // On failure the English names and the AM and PM texts set beforehand remain.
  if (U_FAILURE(status))
    return;
  int32_t count = 0;
  const icu::UnicodeString* amPm = symbols.getAmPmStrings(count);
  if (count >= 2) {
    settings.TimeAMString = ToText(amPm[0]);
    settings.TimePMString = ToText(amPm[1]);
  }
  // Copies as many names as the target holds, starting at `first`, so extra entries such as a
  // thirteenth month are left out. An absent or empty name keeps the English one.
  auto copyNames = [](const icu::UnicodeString* names, int32_t available, int32_t first, auto& target) {
    for (size_t i = 0; i < target.size(); ++i)
      if (first + static_cast<int32_t>(i) < available) {
        std::string name = ToText(names[first + static_cast<int32_t>(i)]);
        if (!name.empty())
          target[i] = name;
      }
  };
  // The FORMAT context gives names as they appear inside a date, which in some languages differ
  // from the standalone form. The arrays belong to `symbols`, so they are used only while it
  // lives.
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  copyNames(names, count, 0, settings.ShortMonthNames);
  names = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  copyNames(names, count, 0, settings.LongMonthNames);
  // Weekday arrays start at index 1 (Sunday).
  names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  copyNames(names, count, 1, settings.ShortDayNames);
  names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  copyNames(names, count, 1, settings.LongDayNames);
}

} // namespace

namespace {

TLocaleSettings ReadDefaultLocaleSettings(int32_t localeID) {
  TLocaleSettings settings;
  SetEnglishNames(settings);
  settings.TimeAMString = "AM";
  settings.TimePMString = "PM";
  // Locale 0 returns before ICU is consulted, so its values do not depend on the locale data; its
  // separators are those of the struct's initialisers.
  if (localeID == 0) {
    settings.ShortDateFormat = "yyyy-mm-dd";
    settings.LongDateFormat = "dddd, mmmm dd, yyyy";
    settings.ShortTimeFormat = "hh:mm";
    settings.LongTimeFormat = "hh:mm:ss";
    return settings;
  }
  // Set before the lookup so that an ID without an entry, or a tag ICU rejects, still returns a
  // usable set.
  settings.CurrencyString = "$";
  settings.DateSeparator = '/';
  settings.ShortDateFormat = "M/d/yyyy";
  settings.LongDateFormat = "dddd, MMMM dd, yyyy";
  settings.ShortTimeFormat = "h:mm AMPM";
  settings.LongTimeFormat = "h:mm:ss AMPM";
  const TLocaleEntry* entry = FindLocaleEntry(static_cast<uint32_t>(localeID));
  if (entry == nullptr)
    return settings;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(entry->IcuName, status);
  if (U_FAILURE(status) || locale.isBogus())
    return settings;
  ReadNumberFormats(locale, settings);
  ReadDateFormats(locale, settings);
  return settings;
}

} // namespace

TLocaleSettings GetDefaultLocaleSettings(int32_t localeID) {
  // The locale data does not change while the process runs, and reading it builds several formatters,
  // so each locale is read once.
  static std::mutex lock;
  static std::map<int32_t, TLocaleSettings> cache;
  // Held during the read as well, so two threads asking for the same new locale read it once; a
  // request for any other locale waits meanwhile.
  std::lock_guard guard(lock);
  auto found = cache.find(localeID);
  if (found == cache.end())
    found = cache.emplace(localeID, ReadDefaultLocaleSettings(localeID)).first;
  // The copy is made before the guard is released, and a caller can change its own copy without
  // touching the cache.
  return found->second;
}

} // namespace qorvan
