/*
 * Checks the conversion of field values between text and their stored binary form. Each conversion
 * works in place: the buffer holds the source on entry and the result on return, so the tests fill
 * it, convert it and read it back as the other form. Dates are stored as 32-bit day numbers, times
 * as 32-bit milliseconds, and timestamps and floats as doubles. Import and export are checked
 * separately and then against each other, along with failures, types that are left alone and the
 * cut at the buffer's end.
 */
#include "engine/runtime/import_export_values.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/locale_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace qorvan {
namespace import_export_values_test {

using Buffer = std::array<uint8_t, kValueBufferSize>;

// The 0xAB filling makes leftover bytes visible, so zeros found after a failure must have been
// written by the conversion. The terminator is copied too, so the text must be shorter than the
// buffer.
Buffer TextBuffer(const std::string& text) {
  Buffer buffer;
  buffer.fill(0xAB);
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  return buffer;
}

std::string TextOf(const Buffer& buffer) {
  return reinterpret_cast<const char*>(buffer.data());
}

constexpr int32_t kHour = 3600000, kMinute = 60000, kSecond = 1000;

TEST(ImportExportValues, ImportsDatesTimesAndTimestampsByFormat) {
  const int32_t day = DateToDayNumber(2024, 3, 5);
  // With an AM/PM format 12:15 AM is 15 minutes after midnight, and 12:30 without a marker is read
  // as AM, giving 30 minutes. A part the format asks for must be present: 10:20 fails under
  // hh:mm:ss. A timestamp needs both its date and its time, in the text as well as in the formats.
  struct Case {
    uint8_t type;
    const char *text, *dateFormat, *timeFormat;
    bool ok;
    double value; // day number, milliseconds, or timestamp milliseconds
  } cases[] = {
      {dtDate, "05/03/2024", "dd/mm/yyyy", "", true, double(day)},
      {dtDate, "2024-03-05", "yyyy-mm-dd", "", true, double(day)},
      {dtDate, "2024-13-01", "yyyy-mm-dd", "", false, 0},
      {dtTime, "12:15:00 AM", "", "hh:mm:ss AM/PM", true, 15.0 * kMinute},
      {dtTime, "12:15:00 PM", "", "hh:mm:ss AM/PM", true, 12.0 * kHour + 15 * kMinute},
      {dtTime, "01:15:00 PM", "", "hh:mm:ss AM/PM", true, 13.0 * kHour + 15 * kMinute},
      {dtTime, "12:30", "", "hh:mm AM/PM", true, 30.0 * kMinute},
      {dtTime, "10:20:30.250", "", "hh:mm:ss.zzz", true, 10.0 * kHour + 20 * kMinute + 30 * kSecond + 250},
      {dtTime, "10:20:30", "", "hh:mm:ss.zzz", false, 0},
      {dtTime, "10:20", "", "hh:mm:ss", false, 0},
      {dtTimeStamp, "05/03/2024 10:20:30", "dd/mm/yyyy", "hh:mm:ss", true,
       double(day) * 86400000.0 + 10.0 * kHour + 20 * kMinute + 30 * kSecond},
      {dtTimeStamp, "05/03/2024", "dd/mm/yyyy", "hh:mm:ss", false, 0},
      {dtTimeStamp, "05/03/2024 10:20:30", "dd/mm/yyyy", "", false, 0},
  };
  for (const Case& c : cases) {
    Buffer buffer = TextBuffer(c.text);
    EXPECT_EQ(ImportDateTimeValue(buffer.data(), c.type, c.dateFormat, c.timeFormat), c.ok) << c.text;
    // The type decides how many bytes to read back: a timestamp is a double, a date or time a
    // 32-bit integer.
    const double stored = c.type == dtTimeStamp ? GetDouble(buffer.data()) : GetInt32(buffer.data());
    EXPECT_EQ(stored, c.value) << c.text; // 0 after a failure
  }
}

TEST(ImportExportValues, ExportsDatesTimesAndTimestampsByFormat) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  const int32_t day = DateToDayNumber(2024, 3, 5);
  const int32_t ms = 13 * kHour + 15 * kMinute + 9 * kSecond + 7;
  // Values out of range fail and leave an empty text: day 0, a negative timestamp, and 86400000
  // ms, which is one past the last millisecond of a day. The 0.4 ms added to the timestamp does
  // not appear in its text.
  struct Case {
    uint8_t type;
    double value;
    const char *dateFormat, *timeFormat;
    bool ok;
    const char* text;
  } cases[] = {
      {dtDate, double(day), "dd/mm/yyyy", "", true, "05/03/2024"},
      {dtDate, double(day), "d mmm yyyy", "", true, "5 Mar 2024"},
      {dtTime, double(ms), "", "hh:mm:ss.zzz", true, "13:15:09.007"},
      {dtTime, double(ms), "", "hh:mm AM/PM", true, "01:15 PM"},
      {dtTimeStamp, double(day) * 86400000.0 + ms + 0.4, "dd/mm/yyyy", "hh:mm:ss.zzz", true,
       "05/03/2024 13:15:09.007"},
      {dtDate, 0, "dd/mm/yyyy", "", false, ""},
      {dtTime, 86400000, "", "hh:mm", false, ""},
      {dtTimeStamp, -5, "dd/mm/yyyy", "hh:mm", false, ""},
  };
  for (const Case& c : cases) {
    Buffer buffer{};
    // The value must be stored in the width that the export reads for its type.
    if (c.type == dtTimeStamp)
      PutDouble(buffer.data(), c.value);
    else
      PutInt32(buffer.data(), static_cast<int32_t>(c.value));
    EXPECT_EQ(ExportDateTimeValue(buffer.data(), c.type, c.dateFormat, c.timeFormat, names), c.ok) << c.text;
    EXPECT_EQ(TextOf(buffer), c.text);
  }
}

TEST(ImportExportValues, ExportedDateTimesImportAgain) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  const double stamp = double(DateToDayNumber(1999, 12, 31)) * 86400000.0 + 23 * kHour + 59 * kMinute + 250;
  // The third format writes the year as 99, which must be read back as 1999, and the seconds as a
  // single 0. The second turns 23:59 into 11:59 PM and back.
  const char* formats[][2] = {
      {"dd/mm/yyyy", "hh:mm:ss.zzz"}, {"yyyy-mm-dd", "hh:mm:ss.zzz AM/PM"}, {"m/d/yy", "h:m:s.z"}};
  for (const auto& f : formats) {
    Buffer buffer{};
    PutDouble(buffer.data(), stamp);
    ASSERT_TRUE(ExportDateTimeValue(buffer.data(), dtTimeStamp, f[0], f[1], names)) << f[0];
    const std::string text = TextOf(buffer);
    // The import reads the text that the export has just left in the same buffer.
    ASSERT_TRUE(ImportDateTimeValue(buffer.data(), dtTimeStamp, f[0], f[1])) << text;
    EXPECT_EQ(GetDouble(buffer.data()), stamp) << text;
  }
}

TEST(ImportExportValues, NumbersUseTheGivenDecimalCharacter) {
  TLocaleSettings point, comma;
  comma.DecimalSeparator = ',';
  // The separator passed to the call must decide the result, whichever one the process settings
  // use.
  for (const TLocaleSettings* settings : {&point, &comma}) {
    Buffer buffer = TextBuffer("1234,5");
    ASSERT_TRUE(ImportNumberValue(buffer.data(), dtFloat, 0, ',', *settings));
    EXPECT_EQ(GetDouble(buffer.data()), 1234.5);
    ASSERT_TRUE(ExportNumberValue(buffer.data(), dtFloat, ',', *settings));
    EXPECT_EQ(TextOf(buffer), "1234,5");

    buffer = TextBuffer("-12,345");
    ASSERT_TRUE(ImportNumberValue(buffer.data(), dtBcd, 2, ',', *settings));
    // Two decimals are kept, so -12.345 is rounded away from zero to -12.35. Currency values are
    // scaled by 10000, which gives -123500.
    EXPECT_EQ(BcdToCurrency(buffer.data()), -123500);
    // The low six bits of the second byte hold the number of decimals; the mask drops the bits
    // above them, which include the sign.
    EXPECT_EQ(buffer[1] & 0x3F, 2);
    ASSERT_TRUE(ExportNumberValue(buffer.data(), dtBcd, ',', *settings));
    EXPECT_EQ(TextOf(buffer), "-12,35");
  }
  // The process's own separator still reads: the text is read under the process format.
  Buffer buffer = TextBuffer("2,5");
  EXPECT_TRUE(ImportNumberValue(buffer.data(), dtFloat, 0, '.', comma));
  EXPECT_EQ(GetDouble(buffer.data()), 2.5);

  Buffer third{};
  PutDouble(third.data(), 1.0 / 3.0);
  ASSERT_TRUE(ExportNumberValue(third.data(), dtFloat, '.'));
  // A float is written with 15 significant digits.
  EXPECT_EQ(TextOf(third), "0.333333333333333");
}

TEST(ImportExportValues, BadNumbersStoreZero) {
  struct Case {
    uint8_t type;
    // The failures are a stray letter, an empty text, a number with too many digits for the type,
    // and a repeated separator.
    const char* text;
  } cases[] = {{dtFloat, "12a"}, {dtFloat, ""}, {dtBcd, "99999999999999999999"}, {dtFloat, "1,2,3"}};
  for (const Case& c : cases) {
    Buffer buffer = TextBuffer(c.text);
    EXPECT_FALSE(ImportNumberValue(buffer.data(), c.type, 2, ',')) << c.text;
    // The whole stored value must be zero, not just its first byte, so the count covers the full
    // width of the type.
    const size_t size = c.type == dtFloat ? 8 : kBcdValueSize;
    EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + size, 0), static_cast<long>(size)) << c.text;
  }
}

TEST(ImportExportValues, OtherTypesAreLeftAlone) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  Buffer buffer = TextBuffer("42");
  const Buffer before = buffer;
  // True here means there was nothing to convert. A caller can therefore pass fields of other
  // types through these functions without treating them as errors.
  EXPECT_TRUE(ImportDateTimeValue(buffer.data(), dtInteger, "dd/mm/yyyy", "hh:mm"));
  EXPECT_TRUE(ExportDateTimeValue(buffer.data(), dtString, "dd/mm/yyyy", "hh:mm", names));
  EXPECT_TRUE(ImportNumberValue(buffer.data(), dtInteger, 0, ','));
  EXPECT_TRUE(ExportNumberValue(buffer.data(), dtLargeInt, ','));
  EXPECT_TRUE(ConvertDateTimeLiteral(buffer.data(), dtBoolean));
  EXPECT_EQ(buffer, before);
}

TEST(ImportExportValues, ExportTextIsCutToTheBuffer) {
  const TLocaleSettings names = GetDefaultLocaleSettings(0);
  std::array<uint8_t, 12> buffer;
  buffer.fill(0xAB);
  PutInt32(buffer.data(), DateToDayNumber(2024, 3, 5));
  // The limit of 10 includes the terminator, so 9 characters of the long date remain. The byte
  // just after the limit must keep its filling.
  EXPECT_TRUE(ExportDateTimeValue(buffer.data(), dtDate, "dddd, mmmm dd, yyyy", "", names, 10));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), "Tuesday, ");
  EXPECT_EQ(buffer[10], 0xAB);
}

TEST(ImportExportValues, DateTimeLiteralsInTheEngineForm) {
  const int32_t day = DateToDayNumber(2024, 3, 5);
  // Literals have a fixed form with the year first, so 05/03/2024 is refused, while seconds may be
  // left out. The digits after the point are a count of milliseconds and not a decimal fraction:
  // 14:05:09.7 ends in 7 ms, not 700.
  struct Case {
    uint8_t type;
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {dtDate, "2024-03-05", true, double(day)},
      {dtDate, "05/03/2024", false, 0},
      {dtTime, "12:30 AM", true, 30.0 * kMinute},
      {dtTime, "14:05:09.7", true, 14.0 * kHour + 5 * kMinute + 9 * kSecond + 7},
      {dtTimeStamp, "2024-03-05 14:05", true, double(day) * 86400000.0 + 14.0 * kHour + 5 * kMinute},
      {dtTimeStamp, "2024-03-05 14:75", false, 0},
  };
  for (const Case& c : cases) {
    Buffer buffer = TextBuffer(c.text);
    EXPECT_EQ(ConvertDateTimeLiteral(buffer.data(), c.type), c.ok) << c.text;
    const double stored = c.type == dtTimeStamp ? GetDouble(buffer.data()) : GetInt32(buffer.data());
    // As with the formatted import, a refused literal leaves 0 in place of the text.
    EXPECT_EQ(stored, c.value) << c.text;
  }
}

} // namespace import_export_values_test
} // namespace qorvan
