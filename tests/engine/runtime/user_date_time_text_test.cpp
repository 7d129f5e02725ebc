/*
 * Checks that dates and times typed by a user are read by a format string, and that such formats
 * also write text. The table tests for reading go through ReadDate and ReadTime, which decode the
 * result into plain parts and turn a conversion error into an empty optional, so one table can
 * hold good and bad texts. Other tests call the functions directly where the error message, the
 * combined value or the written text matters. The last test closes the loop by reading back what
 * was formatted.
 */
#include "engine/runtime/user_date_time_text.h"

#include "engine/runtime/convert_error.h"
#include "engine/runtime/locale_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qorvan {
namespace user_date_time_text_test {

struct Ymd {
  int32_t y, m, d;
  bool operator==(const Ymd&) const = default;
};

// The current year is fixed at 2024 so that two-digit years resolve the same way whenever the test
// runs. Only EConvertError becomes nullopt; another kind of exception still fails the test.
std::optional<Ymd> ReadDate(const std::string& text, const std::string& format, int32_t currentYear = 2024) {
  try {
    const TDateTime value = StrToDateWithFormat(text, format, currentYear, kTwoDigitYearCenturyWindow);
    Ymd date{};
    DecodeDate(value, date.y, date.m, date.d);
    return date;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TEST(UserDateTimeText, ReadsDatesByFormat) {
  // With 2024 as the current year, two rows pin the edges of the two-digit window: 73 becomes
  // 2073, while 74 becomes 1974. Separators must match the format, but leading zeros may be left
  // out and the format letters may be upper case.
  struct Case {
    const char* format;
    const char* text;
    std::optional<Ymd> date;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2024", Ymd{2024, 3, 5}},
      {"dd/mm/yyyy", "5/3/24", Ymd{2024, 3, 5}},
      {"dd/mm/yyyy", "5/3/99", Ymd{1999, 3, 5}},
      {"dd/mm/yyyy", "5/3/0024", Ymd{24, 3, 5}}, // four characters: no window
      {"d/m/yy", "31/12/73", Ymd{2073, 12, 31}},
      {"d/m/yy", "31/12/74", Ymd{1974, 12, 31}},
      {"yyyy-mm-dd", "2024-03-05", Ymd{2024, 3, 5}},
      {"MM.DD.YYYY", "12.31.2023", Ymd{2023, 12, 31}},
      {"m/d/y", "2/29/2024", Ymd{2024, 2, 29}},
      {"dd mm/yyyy", "05/03/2024", Ymd{2024, 3, 5}}, // blanks of the format are skipped
      {"yyyy-mm-dd", "2024-13-01", std::nullopt},
      {"yyyy-mm-dd", "2023-02-29", std::nullopt},
      {"dd/mm/yyyy", "05-03-2024", std::nullopt},
      {"dd/mm/yyyy", "aa/03/2024", std::nullopt},
      {"dd/mm/yyyy", "", std::nullopt},
      {"dd/mm", "05/03", std::nullopt}, // no year part: year 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadDate(c.text, c.format), c.date) << c.format << " " << c.text;
}

TEST(UserDateTimeText, DateErrorNamesTheText) {
  try {
    StrToDateWithFormat("31/02/2024", "dd/mm/yyyy");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'31/02/2024' is not a valid date");
  }
}

struct Hmsz {
  int32_t h, m, s, z;
  bool operator==(const Hmsz&) const = default;
};

std::optional<Hmsz> ReadTime(const std::string& text, const std::string& format) {
  try {
    const TDateTime value = StrToTimeWithFormat(text, format);
    Hmsz time{};
    DecodeTime(value, time.h, time.m, time.s, time.z);
    return time;
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TEST(UserDateTimeText, ReadsTimesByFormat) {
  // Twelve-hour rows pin the special hour: 12:15 AM is hour 0 and 12:15 PM stays 12. When the
  // format has a marker but the text has none, the time counts as morning, so 12:30 gives 0:30.
  // Digits after the point are a count of milliseconds, not a fraction: .7 means 7, not 700. A
  // part named by the format may not be missing.
  struct Case {
    const char* format;
    const char* text;
    std::optional<Hmsz> time;
  } cases[] = {
      {"hh:mm:ss AM/PM", "12:15:00 AM", Hmsz{0, 15, 0, 0}},
      {"hh:mm:ss AM/PM", "12:15:00 PM", Hmsz{12, 15, 0, 0}},
      {"hh:mm:ss AM/PM", "01:15:00 PM", Hmsz{13, 15, 0, 0}},
      {"hh:mm:ss ampm", "1:15:09 pm", Hmsz{13, 15, 9, 0}},
      {"hh:mm:ss AM/PM", "11:59:59AM", Hmsz{11, 59, 59, 0}},
      {"hh:mm AM/PM", "12:30", Hmsz{0, 30, 0, 0}},
      {"hh:mm AM/PM", " 7:05 ", Hmsz{7, 5, 0, 0}},
      {"hh:mm:ss.zzz", "10:20:30.250", Hmsz{10, 20, 30, 250}},
      {"hh:mm:ss.zzz", "10:20:30.7", Hmsz{10, 20, 30, 7}},
      {"hh:mm:ss.zzz", "10:20:30", std::nullopt},
      {"hh:mm:ss", "10:20", std::nullopt},
      {"hh:mm:ss", "23:59:59", Hmsz{23, 59, 59, 0}},
      {"hh:mm:ss", "24:00:00", std::nullopt},
      {"hh:mm", "10:60", std::nullopt},
      {"hh.mm", "10.20", Hmsz{10, 20, 0, 0}},
      {"hh:mm:ss", "10:2x:00", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadTime(c.text, c.format), c.time) << c.format << " " << c.text;
}

TEST(UserDateTimeText, ReadsDateAndTimeSeparatedByABlank) {
  const TDateTime value = StrToDateTimeWithFormat("05/03/2024 01:15:00 PM", "dd/mm/yyyy", "hh:mm:ss AM/PM");
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  EXPECT_EQ(stamp.Date, DateToDayNumber(2024, 3, 5));
  // 01:15 PM is 13:15, which is 46,800,000 + 900,000 = 47,700,000 milliseconds since midnight.
  EXPECT_EQ(stamp.Time, 13 * 3600000 + 15 * 60000);

  // A missing part or an empty format is reported with the whole text as a bad date and time. When
  // both parts are there, the message names only the part that failed, such as '10:99'.
  struct Case {
    const char *text, *dateFormat, *timeFormat, *message;
  } failures[] = {
      {"05/03/2024", "dd/mm/yyyy", "hh:mm", "'05/03/2024' is not a valid date and time"},
      {"05/03/2024 10:00", "dd/mm/yyyy", "", "'05/03/2024 10:00' is not a valid date and time"},
      {"05/03/2024 10:00", "", "hh:mm", "'05/03/2024 10:00' is not a valid date and time"},
      {"05/13/2024 10:00", "dd/mm/yyyy", "hh:mm", "'05/13/2024' is not a valid date"},
      {"05/03/2024 10:99", "dd/mm/yyyy", "hh:mm", "'10:99' is not a valid time"},
  };
  for (const Case& c : failures) {
    try {
      StrToDateTimeWithFormat(c.text, c.dateFormat, c.timeFormat);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << c.text;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(UserDateTimeText, DateAndTimeCombineBefore1900) {
  // The two parts are joined by CombineDateAndTime, not by the plain sum that the 2024 values
  // below use; both the day and the hour must come back unchanged for 1850.
  const TDateTime value = CombineDateAndTime(EncodeDate(1850, 7, 1), EncodeTime(6, 0, 0, 0));
  int32_t y, m, d, h, n, s, z;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, z);
  // The extra parentheses keep the commas inside the braces from being taken as macro argument
  // separators.
  EXPECT_EQ((Ymd{y, m, d}), (Ymd{1850, 7, 1}));
  EXPECT_EQ((Hmsz{h, n, s, z}), (Hmsz{6, 0, 0, 0}));
}

TEST(UserDateTimeText, FormatsEveryLetterTheReadersUse) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  // Month, day, minute, second and millisecond are all single digits here, so padded and unpadded
  // letters give different text. The morning value has hour 0, which a twelve-hour format must
  // write as 12.
  const TDateTime afternoon = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 7);
  const TDateTime morning = EncodeDate(2024, 11, 25) + EncodeTime(0, 30, 0, 250);
  // The letters mm mean the month in a date but minutes after an hour, where nn works as well. The
  // case of the marker in the format carries over to the text: AM/PM gives PM and am/pm gives am.
  // Quoted text is copied without its quotes.
  struct Case {
    const char* format;
    TDateTime value;
    const char* text;
  } cases[] = {
      {"dd/mm/yyyy", afternoon, "05/03/2024"},
      {"d/m/yy", afternoon, "5/3/24"},
      {"yyyy-mm-dd", morning, "2024-11-25"},
      {"ddd dd mmm yyyy", afternoon, "Tue 05 Mar 2024"},
      {"dddd, mmmm d", morning, "Monday, November 25"},
      {"hh:mm:ss", afternoon, "13:05:09"},
      {"h:m:s", afternoon, "13:5:9"},
      {"hh:nn:ss.zzz", afternoon, "13:05:09.007"},
      {"hh:mm:ss.z", morning, "00:30:00.250"},
      {"hh:mm:ss AM/PM", afternoon, "01:05:09 PM"},
      {"hh:mm am/pm", morning, "12:30 am"},
      {"h:mm a/p", afternoon, "1:05 p"},
      {"hh:mm ampm", morning, "12:30 AM"},
      {"'at' hh\"h\"mm", afternoon, "at 13h05"},
      {"ddddd", afternoon, "2024-03-05"},
      {"c", afternoon, "2024-03-05 13:05:09"},
      {"t", afternoon, "13:05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatUserDateTime(c.format, c.value, names), c.text) << c.format;
}

TEST(UserDateTimeText, FormattedTextReadsBack) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 250);
  const char* dateFormats[] = {"dd/mm/yyyy", "yyyy-mm-dd", "mm.dd.yyyy", "d/m/yy"};
  for (const char* format : dateFormats)
    EXPECT_EQ(StrToDateWithFormat(FormatUserDateTime(format, value, names), format), EncodeDate(2024, 3, 5))
        << format;
  const char* timeFormats[] = {"hh:mm:ss.zzz AM/PM", "hh:mm:ss.zzz", "h:m:s.z ampm"};
  // Both sides are compared as whole milliseconds of the day, here 47,109,250, because the value
  // read back has no date part and its fraction need not be the same double.
  for (const char* format : timeFormats)
    EXPECT_EQ(DateTimeToTimeStamp(StrToTimeWithFormat(FormatUserDateTime(format, value, names), format)).Time,
              DateTimeToTimeStamp(value).Time)
        << format;
}

} // namespace user_date_time_text_test
} // namespace qorvan
