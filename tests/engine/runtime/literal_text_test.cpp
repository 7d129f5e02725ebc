/*
 * Pins the fixed text form of dates, times, booleans and numbers in both directions, and the
 * predicates that say whether a text has such a form. Writers are compared with exact strings,
 * date and time readers with values built by EncodeDate and EncodeTime, and round trips tie the
 * two directions together. Failing reads go through ErrorOf, which turns the exception into a
 * string so that its wording can be compared. The last test covers separate predicates that follow
 * a user's TLocaleSettings instead of the fixed form.
 */
#include "engine/runtime/convert_error.h"
#include "engine/runtime/literal_text.h"

#include <functional>
#include <gtest/gtest.h>

namespace qorvan {
namespace literal_text_test {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Runs the reader and returns the conversion error's message, or "" when it did not raise.
std::string ErrorOf(const std::function<void()>& read) {
  // Only EConvertError is caught: another exception escapes and fails the test, and a read that
  // does not raise gives "", which matches none of the expected messages.
  try {
    read();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(LiteralText, WritesDatesAndTimes) {
  EXPECT_EQ(DateToAnsiStr(EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(DateToAnsiStr(EncodeDate(5, 1, 1)), "0005-01-01");
  // Zero seconds are left out, and milliseconds go with them, so 14:05:00.500 loses its half
  // second. The fraction is an unpadded count of milliseconds: .7 is 7 ms, not 700. In the 12-hour
  // form hours 0 and 12 both show as 12, told apart by AM and PM.
  struct Case {
    TDateTime value;
    bool military;
    std::string expected;
  } cases[] = {
      {EncodeTime(14, 5, 0, 0), true, "14:05"},       {EncodeTime(14, 5, 0, 0), false, "02:05 PM"},
      {EncodeTime(0, 0, 0, 0), false, "12:00 AM"},    {EncodeTime(12, 0, 0, 0), false, "12:00 PM"},
      {EncodeTime(14, 5, 9, 7), true, "14:05:09.7"},  {EncodeTime(14, 5, 9, 250), true, "14:05:09.250"},
      {EncodeTime(14, 5, 0, 500), true, "14:05"}, // no seconds: no milliseconds either
      {EncodeTime(9, 1, 2, 0), false, "09:01:02 AM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimeToAnsiStr(c.value, c.military), c.expected);
  EXPECT_EQ(DateTimeToAnsiStr(At(2024, 3, 5, 14, 5), false), "2024-03-05 02:05 PM");
}

TEST(LiteralText, ReadsDatesTimesAndTimestamps) {
  EXPECT_EQ(AnsiStrToDate("2024-1-5"), EncodeDate(2024, 1, 5));
  EXPECT_EQ(AnsiStrToTime("14:05:09.7"), EncodeTime(14, 5, 9, 7));
  // Hour 12 wraps: 12:30 AM is hour 0 and 12:30 PM stays 12, while 1:30 pm becomes 13.
  EXPECT_EQ(AnsiStrToTime("12:30 AM"), EncodeTime(0, 30, 0, 0));
  EXPECT_EQ(AnsiStrToTime("12:30 PM"), EncodeTime(12, 30, 0, 0));
  EXPECT_EQ(AnsiStrToTime("1:30 pm"), EncodeTime(13, 30, 0, 0));
  EXPECT_EQ(AnsiStrToTime(" 07:08:09 "), EncodeTime(7, 8, 9, 0));
  EXPECT_EQ(AnsiStrToDateTime("2024-03-05 14:05"), At(2024, 3, 5, 14, 5));
  EXPECT_EQ(AnsiStrToDateTime("14:05"), EncodeTime(14, 5, 0, 0)); // a time on day 0
  EXPECT_EQ(AnsiStrToDateTime("2024-03-05"), EncodeDate(2024, 3, 5));

  // Round trips, including a day before the epoch whose time still counts forward.
  for (const char* text :
       {"2024-03-05 14:05:09.7", "1899-12-29 06:00", "0001-01-01 00:00", "9999-12-31 23:59:59.999"})
    EXPECT_EQ(DateTimeToAnsiStr(AnsiStrToDateTime(text), true), text);
}

TEST(LiteralText, ReadersRaiseTheirOwnMessages) {
  // The message quotes the whole input, so a bad hour after a good date is still reported as a
  // date and time. AnsiStrToCurr shares the floating point wording. The rows also fix the limits:
  // year 0, hour 24, 13 with PM, minute 61 and millisecond 1000 are refused, and a time needs at
  // least hour and minute.
  struct Case {
    std::function<void()> read;
    std::string message;
  } cases[] = {
      {[] { AnsiStrToDate("2024/01/05"); }, "'2024/01/05' is not a valid date"},
      {[] { AnsiStrToDate("2024-02-30"); }, "'2024-02-30' is not a valid date"},
      {[] { AnsiStrToDate("2024-01"); }, "'2024-01' is not a valid date"},
      {[] { AnsiStrToDate("0-01-01"); }, "'0-01-01' is not a valid date"},
      {[] { AnsiStrToTime("9"); }, "'9' is not a valid time"},
      {[] { AnsiStrToTime("24:00"); }, "'24:00' is not a valid time"},
      {[] { AnsiStrToTime("13:00 PM"); }, "'13:00 PM' is not a valid time"},
      {[] { AnsiStrToTime("10:61"); }, "'10:61' is not a valid time"},
      {[] { AnsiStrToTime("10:00:00.1000"); }, "'10:00:00.1000' is not a valid time"},
      {[] { AnsiStrToDateTime("2024-03-05 25:00"), void(); },
       "'2024-03-05 25:00' is not a valid date and time"},
      {[] { AnsiStrToDateTime("2024-13-05 10:00"), void(); },
       "'2024-13-05 10:00' is not a valid date and time"},
      {[] { AnsiStrToDateTime("x"), void(); }, "'x' is not a valid date and time"},
      {[] { AnsiStrToBoolean("yes"); }, "'yes' is not a valid boolean"},
      {[] { AnsiStrToFloat("1,5"); }, "'1,5' is not a valid floating point value"},
      {[] { AnsiStrToCurr("12abc"); }, "'12abc' is not a valid floating point value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.read), c.message);
}

TEST(LiteralText, BooleansAndNumbers) {
  for (const char* text : {"true", "True", "TRUE"})
    EXPECT_TRUE(AnsiStrToBoolean(text));
  EXPECT_FALSE(AnsiStrToBoolean("fAlSe"));
  EXPECT_EQ(BooleanToAnsiStr(true), "True");
  EXPECT_EQ(BooleanToAnsiStr(false), "False");

  EXPECT_EQ(FloatToAnsiStr(4.43), "4.43");
  EXPECT_EQ(FloatToAnsiStr(4.0), "4");
  // Currency is an integer count of ten-thousandths: 44000 / 10000 = 4.4, with trailing zeros
  // dropped.
  EXPECT_EQ(CurrToAnsiStr(44000), "4.4");
  EXPECT_EQ(CurrToAnsiStr(-123456789), "-12345.6789");
  // Equality is exact, so the text must carry enough digits to read back the same double.
  for (double value : {0.1, 123.456, 1e-7, 6.02e23, -2.5, 1e300})
    EXPECT_EQ(AnsiStrToFloat(FloatToAnsiStr(value)), value);

  // With a comma as the user's separator the point is still written, and both read.
  TLocaleSettings comma;
  comma.DecimalSeparator = ',';
  // The settings widen what is read: "1,5" raises without them but gives 1.5 here.
  EXPECT_EQ(AnsiStrToFloat("1.5", comma), 1.5);
  EXPECT_EQ(AnsiStrToFloat("1,5", comma), 1.5);
  EXPECT_EQ(AnsiStrToCurr("1.5", comma), 15000);
  EXPECT_EQ(AnsiStrToCurr("2,25", comma), 22500);
}

TEST(LiteralText, TextTests) {
  // One number column serves both the float and the currency predicate, which must agree. A date
  // or a time alone also passes as a date and time, but a blank splits the text, so "2:05 PM"
  // would need "2:05" to be a date.
  struct Case {
    std::string text;
    bool boolean, number, date, time, dateTime;
  } cases[] = {
      {"TRUE", true, false, false, false, false},
      {"1.5", false, true, false, false, false},
      {"1,5", false, false, false, false, false},
      {"2024-03-05", false, false, true, false, true},
      {"14:05", false, false, false, true, true},
      {"2:05 PM", false, false, false, true, false}, // the blank makes it a date and a time
      {"2024-03-05 14:05", false, false, false, false, true},
      {"05/03/2024", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsBooleanText(c.text), c.boolean);
    EXPECT_EQ(IsFloatText(c.text), c.number);
    EXPECT_EQ(IsCurrencyText(c.text), c.number);
    EXPECT_EQ(IsDateText(c.text), c.date);
    EXPECT_EQ(IsTimeText(c.text), c.time);
    EXPECT_EQ(IsDateTimeText(c.text), c.dateTime);
  }
}

TEST(LiteralText, LocalTextTestsFollowTheUsersFormats) {
  // Both settings use the same separator with opposite field order: 31/12/2024 fits only day first
  // and 12/31/2024 only month first, so ShortDateFormat must decide.
  TLocaleSettings brazil;
  brazil.DecimalSeparator = ',';
  brazil.DateSeparator = '/';
  brazil.ShortDateFormat = "dd/mm/yyyy";
  brazil.TimeAMString = "AM";
  brazil.TimePMString = "PM";
  TLocaleSettings us;
  us.DateSeparator = '/';
  us.ShortDateFormat = "M/d/yyyy";
  EXPECT_TRUE(IsLocalDateText("31/12/2024", brazil));
  EXPECT_FALSE(IsLocalDateText("12/31/2024", brazil));
  EXPECT_TRUE(IsLocalDateText("12/31/2024", us));
  EXPECT_FALSE(IsLocalTimeText("2:05 PM", us)); // no PM string in these settings
  // 2023 is not a leap year, so the day does not exist; the next row shows that a yyyy format also
  // takes a two-digit year.
  EXPECT_FALSE(IsLocalDateText("29/02/2023", brazil));
  EXPECT_TRUE(IsLocalDateText("29/02/24", brazil));
  EXPECT_FALSE(IsLocalDateText("2024-03-05", brazil));
  EXPECT_TRUE(IsLocalTimeText("14:05", brazil));
  EXPECT_TRUE(IsLocalTimeText("2:05:30 pm", brazil));
  EXPECT_FALSE(IsLocalTimeText("25:00", brazil));
  EXPECT_FALSE(IsLocalTimeText("14", brazil));
  EXPECT_TRUE(IsLocalDateTimeText("31/12/2024 14:05", brazil));
  EXPECT_TRUE(IsLocalDateTimeText("31/12/2024", brazil));
  EXPECT_FALSE(IsLocalDateTimeText("31/12/2024 14:75", brazil));

  // The engine's own settings of a locale serve as they are.
  EXPECT_TRUE(IsLocalDateText("31/12/2024", GetDefaultLocaleSettings(1046)));
  EXPECT_FALSE(IsLocalDateText("12/31/2024", GetDefaultLocaleSettings(1046)));
  EXPECT_TRUE(IsLocalDateText("2024-12-31", GetDefaultLocaleSettings(0)));
}

} // namespace literal_text_test
} // namespace qorvan
