/*
 * Drives ConvertDataValue through tables of source and expected values. RunCases writes a source
 * value into a buffer with Put, converts it in that same buffer, then compares what Read finds
 * there with the expected value sent through Put and Read by Expect. Both sides are thus compared
 * as printed stored values, not as C++ numbers. Tests that depend on exact sizes, leftover bytes
 * or raw type codes fill their own buffers and call the conversion directly.
 */
#include "engine/runtime/value_conversion.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/value_normalise.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

namespace qorvan {
namespace value_conversion_test {

// One value of an engine type: integers, booleans, dates and times in I, floats and timestamps in F,
// BCD values as currency in I (with the decimals D), text in S.
struct V {
  uint8_t type = 0;
  int64_t I = 0;
  double F = 0;
  std::string S;
  uint8_t D = 4;
};

V Make(uint8_t type, int64_t i, double f = 0, std::string s = "", uint8_t decimals = 4) {
  V v;
  v.type = type;
  v.I = i;
  v.F = f;
  v.S = std::move(s);
  v.D = decimals;
  return v;
}
V Bool(int64_t v) {
  return Make(dtBoolean, v);
}
V Small(int64_t v) {
  return Make(dtSmallInt, v);
}
V Word(int64_t v) {
  return Make(dtWord, v);
}
V Int(int64_t v) {
  return Make(dtInteger, v);
}
V Large(int64_t v) {
  return Make(dtLargeInt, v);
}
V Float(double v) {
  return Make(dtFloat, 0, v);
}
// The amount is a whole number of ten-thousandths whatever the decimals are: Bcd(125000, 2) is
// 12.50, and the 2 sets only the scale.
V Bcd(int64_t currency, uint8_t decimals = 4) {
  return Make(dtBcd, currency, 0, "", decimals);
}
V Date(int64_t day) {
  return Make(dtDate, day);
}
V Time(int64_t ms) {
  return Make(dtTime, ms);
}
V Stamp(double ms) {
  return Make(dtTimeStamp, 0, ms);
}
V Text(std::string s) {
  return Make(dtString, 0, 0, std::move(s));
}

// The number of bytes Put writes for the value. The two must agree, since RunCases passes this
// size to the conversion as the source size and, for targets other than text, as the target size.
uint16_t SizeOf(const V& v) {
  switch (v.type) {
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtInteger:
  case dtDate:
  case dtTime:
    return 4;
  case dtLargeInt:
  case dtFloat:
  case dtTimeStamp:
    return 8;
  case dtBcd:
    return kBcdValueSize;
  default:
    // Text counts its closing zero byte, so even an empty string has size 1.
    return static_cast<uint16_t>(v.S.size() + 1);
  }
}

void Put(const V& v, uint8_t* buffer) {
  switch (v.type) {
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    PutFixed16(buffer, static_cast<uint16_t>(v.I));
    break;
  case dtInteger:
  case dtDate:
  case dtTime:
    PutFixed32(buffer, static_cast<uint32_t>(v.I));
    break;
  case dtLargeInt:
    PutInt64(buffer, v.I);
    break;
  case dtFloat:
  case dtTimeStamp:
    PutDouble(buffer, v.F);
    break;
  case dtBcd:
    CurrencyToBcd(v.I, v.D, buffer);
    break;
  default:
    std::memcpy(buffer, v.S.c_str(), v.S.size() + 1);
  }
}

// The buffer read back as the expected value's type, printed for comparison.
std::string Read(const V& like, const uint8_t* buffer) {
  switch (like.type) {
  case dtBoolean:
  case dtWord:
    // Signedness matters in the printed form: the same 16 bits are 65535 as a word and -1 as a
    // small integer. The prefix keeps values of different widths from looking equal.
    return "u16 " + std::to_string(GetFixed16(buffer));
  case dtSmallInt:
    return "i16 " + std::to_string(GetInt16(buffer));
  case dtInteger:
  case dtDate:
  case dtTime:
    return "i32 " + std::to_string(GetInt32(buffer));
  case dtLargeInt:
    return "i64 " + std::to_string(GetInt64(buffer));
  case dtFloat:
  case dtTimeStamp: {
    char text[64];
    // Seventeen significant digits tell any two different finite doubles apart, so equal text
    // means an equal number.
    std::snprintf(text, sizeof text, "f %.17g", GetDouble(buffer));
    return text;
  }
  case dtBcd:
    // The scale is taken from the low six bits of the second byte, with the upper two masked off.
    // Printing it makes 12.5 with one decimal differ from 12.50 with two.
    return "bcd " + std::to_string(BcdToCurrency(buffer)) + " scale " + std::to_string(buffer[1] & 0x3F);
  default:
    return "text [" + std::string(reinterpret_cast<const char*>(buffer)) + "]";
  }
}

std::string Expect(const V& v) {
  std::array<uint8_t, kValueBufferSize> buffer{};
  Put(v, buffer.data());
  return Read(v, buffer.data());
}

// The type and decimals of the expected value also choose the conversion's target. When ok is
// false its content is not compared, so such rows carry only a filler value.
struct Case {
  V from;
  V to;
  bool ok;
};

void RunCases(const std::vector<Case>& cases, const TLocaleSettings& settings = TLocaleSettings()) {
  for (const Case& c : cases) {
    std::array<uint8_t, kValueBufferSize> buffer;
    // A nonzero fill makes bytes the conversion should have written or cleared stand out, where a
    // zeroed buffer would hide them.
    buffer.fill(0xAB);
    Put(c.from, buffer.data());
    // Text targets get the whole buffer so that no row is cut short; cutting has its own tests.
    const uint16_t targetSize = c.to.type == dtString ? kValueBufferSize : SizeOf(c.to);
    const bool ok = ConvertDataValue(c.from.type, SizeOf(c.from), c.from.D, c.to.type, targetSize, c.to.D,
                                     buffer.data(), settings);
    const std::string label = "type " + std::to_string(c.from.type) + " " + Expect(c.from) + " to type " +
                              std::to_string(c.to.type);
    EXPECT_EQ(ok, c.ok) << label;
    if (c.ok) {
      EXPECT_EQ(Read(c.to, buffer.data()), Expect(c.to)) << label;
    } else {
      // A failed conversion leaves a zeroed target.
      std::array<uint8_t, kValueBufferSize> zero{};
      // For text, one zero byte is enough, as it makes the string empty. Other types must be zero
      // over their full size.
      EXPECT_EQ(std::memcmp(buffer.data(), zero.data(), c.to.type == dtString ? 1 : SizeOf(c.to)), 0)
          << label;
    }
  }
}

TEST(ValueConversion, IntegersNarrowAndWidenByTheirBits) {
  // Narrowing keeps the low bits and does not fail: 70000 - 65536 = 4464, and -65539 leaves 65533
  // in 16 bits. Widening follows the source's sign, so a word of 65535 stays 65535 while a small
  // integer of -2 stays -2.
  RunCases({
      {Small(-1), Word(65535), true},
      {Word(65535), Small(-1), true},
      {Word(65535), Int(65535), true},
      {Word(65535), Large(65535), true},
      {Word(65535), Float(65535), true},
      {Small(-2), Int(-2), true},
      {Small(-2), Large(-2), true},
      {Small(-32768), Float(-32768), true},
      {Int(70000), Small(4464), true},
      {Int(-1), Word(65535), true},
      {Int(-7), Large(-7), true},
      {Int(INT32_MIN), Float(-2147483648.0), true},
      {Large(0x100000005LL), Int(5), true},
      {Large(0x100000005LL), Small(5), true},
      {Large(-65536 - 3), Word(65533), true},
      {Large(INT64_MIN), Int(0), true},
      {Large(1LL << 53), Float(9007199254740992.0), true},
  });
}

TEST(ValueConversion, BooleansWriteAllBitsForTrue) {
  // Any nonzero source counts as true, even 0.25, one ten-thousandth, or 1 << 40 whose low 32 bits
  // are all zero. In the other direction any nonzero boolean becomes exactly 1, so 0xFFFF does not
  // turn into -1 or 65535.
  RunCases({
      {Int(5), Bool(0xFFFF), true},
      {Int(0), Bool(0), true},
      {Small(-1), Bool(0xFFFF), true},
      {Word(1), Bool(0xFFFF), true},
      {Large(1LL << 40), Bool(0xFFFF), true},
      {Float(0.25), Bool(0xFFFF), true},
      {Float(-0.0), Bool(0), true},
      {Bcd(1), Bool(0xFFFF), true},
      {Bcd(0), Bool(0), true},
      {Bool(0xFFFF), Int(1), true},
      {Bool(2), Small(1), true},
      {Bool(0), Word(0), true},
      {Bool(1), Large(1), true},
      {Bool(7), Float(1), true},
      {Bool(0xFFFF), Bcd(10000, 2), true},
      {Bool(0), Bcd(0, 2), true},
  });
  std::array<uint8_t, 8> buffer{};
  PutInt32(buffer.data(), 5);
  ASSERT_TRUE(ConvertDataValue(dtInteger, 4, 0, dtBoolean, 2, 0, buffer.data()));
  // The stored 0xFFFF is folded to 1 by NormalizeBoolean.
  EXPECT_EQ(NormalizeBoolean(GetFixed16(buffer.data())), 1);
}

TEST(ValueConversion, FloatsAndBcdCutTowardZeroAndFailOutOfRange) {
  // The range that counts is that of 64 bits, even for smaller targets: 1e10 to an integer
  // succeeds and keeps the low 32 bits, 10,000,000,000 - 2 * 4,294,967,296 = 1,410,065,408, while
  // 1e19 fails. BCD is limited by its amount times 10,000 in 64 bits, so 922337203685477 fits and
  // the next integer does not.
  RunCases({
      {Float(-2.7), Int(-2), true},
      {Float(2.7), Small(2), true},
      {Float(70000.9), Word(4464), true},
      {Float(1e10), Int(1410065408), true},
      {Float(1e10), Large(10000000000LL), true},
      {Float(-9.2e18), Large(-9200000000000000000LL), true},
      {Float(1e19), Large(0), false},
      {Float(1e30), Int(0), false},
      {Float(-1e300), Small(0), false},
      {Float(NAN), Int(0), false},
      {Float(INFINITY), Large(0), false},
      {Float(1.23456), Bcd(12346), true},
      {Float(-0.5), Bcd(-5000, 2), true},
      // The doubles nearest these lie just off the tie of the fourth decimal: rounded as they are,
      // not as their product with 10,000 in double precision (a tie, rounded to even).
      {Float(0.00005), Bcd(1), true},
      {Float(0.00025), Bcd(3), true},
      {Float(0.00035), Bcd(3), true},
      {Float(1e300), Bcd(0), false},
      {Float(NAN), Bcd(0), false},
      {Bcd(125000, 2), Int(12), true},
      {Bcd(-129000, 2), Int(-12), true},
      {Bcd(700000000, 2), Small(4464), true},
      {Bcd(15000, 1), Float(1.5), true},
      {Bcd(-1, 4), Large(0), true},
      {Bcd(-10000, 0), Word(65535), true},
      {Int(7), Bcd(70000, 2), true},
      {Small(-3), Bcd(-30000, 0), true},
      {Word(65535), Bcd(655350000, 4), true},
      {Large(922337203685477LL), Bcd(9223372036854770000LL, 4), true},
      {Large(922337203685478LL), Bcd(0), false},
      {Large(INT64_MIN), Bcd(0), false},
  });
}

TEST(ValueConversion, DatesTimesAndTimestamps) {
  const int64_t day = DateToDayNumber(2024, 3, 5);
  // A timestamp counts milliseconds, so a day number times 86,400,000 is that day's midnight. The
  // offset 50709007 used below is 14:05:09.007.
  const double midnight = static_cast<double>(day) * 86400000.0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A time alone becomes a timestamp on the current local day, so the expected value needs today's
  // date. The tm fields count years from 1900 and months from 0, hence the additions.
  const int64_t today = DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  RunCases({
      {Date(day), Stamp(midnight), true},
      {Stamp(midnight + 50709007.0), Date(day), true},
      {Stamp(midnight + 50709007.0), Time(50709007), true},
      {Stamp(midnight - 0.4), Date(day), true},      // rounded to the next day's midnight first
      {Stamp(midnight - 0.6), Time(86399999), true}, // still the day before
      {Stamp(-1000.0), Date(0), false},
      {Stamp(NAN), Time(0), false},
      {Time(3723004), Stamp(static_cast<double>(today) * 86400000.0 + 3723004.0), true},
      // Pairs the table does not list.
      {Date(day), Int(0), false},
      {Time(1000), Date(0), false},
      {Int(738000), Date(0), false},
      {Bool(1), Time(0), false},
      {Float(1.0), Stamp(0), false},
      {Stamp(midnight), Float(0), false},
  });
}

TEST(ValueConversion, TextToOtherTypes) {
  const int64_t day = DateToDayNumber(2024, 3, 5);
  // Text for a 16-bit target is read as a wider number and then cut, so "70000" gives 4464, but a
  // number too large for a 32-bit or 64-bit target fails. "true" is stored as 1, not as the 0xFFFF
  // that numbers produce. "12.345" at two decimals rounds to 12.35, and a time needs more than an
  // hour.
  RunCases({
      {Text("70000"), Small(4464), true},
      {Text("-1"), Word(65535), true},
      {Text("2147483647"), Int(2147483647), true},
      {Text("2147483648"), Int(0), false},
      {Text("abc"), Int(0), false},
      {Text(""), Int(0), false},
      {Text("9223372036854775807"), Large(INT64_MAX), true},
      {Text("9223372036854775808"), Large(0), false},
      {Text("true"), Bool(1), true},
      {Text("FALSE"), Bool(0), true},
      {Text("yes"), Bool(0), false},
      {Text("1.5"), Float(1.5), true},
      {Text("-2.5e3"), Float(-2500), true},
      {Text("1x"), Float(0), false},
      {Text("12.345"), Bcd(123500, 2), true},
      {Text("12,5"), Bcd(0, 2), false},
      {Text("2024-03-05"), Date(day), true},
      {Text("2024-1-5"), Date(DateToDayNumber(2024, 1, 5)), true},
      {Text("2024-02-30"), Date(0), false},
      {Text("2024/03/05"), Date(0), false},
      {Text("14:05:09.7"), Time(50709007), true},
      {Text("14:05:09.007"), Time(50709007), true},
      {Text("2:05 PM"), Time(50700000), true},
      {Text("9"), Time(0), false},
      {Text("2024-03-05 14:05"), Stamp(static_cast<double>(day) * 86400000.0 + 50700000.0), true},
      {Text("2024-03-05 25:00"), Stamp(0), false},
  });
}

TEST(ValueConversion, BcdTextFollowsTheDecimalSeparator) {
  TLocaleSettings comma;
  comma.DecimalSeparator = ',';
  // The separator applies to BCD in both directions, but not to floats, which keep the point under
  // the same settings.
  RunCases(
      {
          {Text("12,5"), Bcd(125000, 2), true},
          {Bcd(125000, 2), Text("12,50"), true},
          {Float(1.5), Text("1.5"), true}, // the literal form keeps its point
      },
      comma);
  // The scale fixes the number of decimals written: trailing zeros are added up to it, and 12.5 at
  // scale 0 comes out as 13.
  RunCases({
      {Bcd(125000, 2), Text("12.50"), true},
      {Bcd(125000, 0), Text("13"), true},
      {Bcd(-1, 4), Text("-0.0001"), true},
      {Bcd(-125000, 6), Text("-12.500000"), true},
  });
}

TEST(ValueConversion, OtherTypesToText) {
  const int64_t day = DateToDayNumber(2024, 3, 5);
  const double midnight = static_cast<double>(day) * 86400000.0;
  // Milliseconds are written without padding, so .7 stands for 7. When the seconds are zero, both
  // they and the milliseconds are left out: 50700500 is 14:05:00.500 but reads "14:05". Timestamps
  // round to a whole millisecond first, which takes 50709006.6 to 50709007.
  RunCases({
      {Date(day), Text("2024-03-05"), true},
      {Date(DateToDayNumber(5, 1, 1)), Text("0005-01-01"), true},
      {Bool(0xFFFF), Text("True"), true},
      {Bool(0), Text("False"), true},
      {Small(-5), Text("-5"), true},
      {Word(65535), Text("65535"), true},
      {Int(INT32_MIN), Text("-2147483648"), true},
      {Large(INT64_MIN), Text("-9223372036854775808"), true},
      {Float(1.5), Text("1.5"), true},
      {Float(-0.1), Text("-0.1"), true},
      {Time(50709007), Text("14:05:09.7"), true},
      {Time(50700500), Text("14:05"), true},
      {Time(0), Text("00:00"), true},
      {Stamp(midnight + 50709007.0), Text("2024-03-05 14:05:09.7"), true},
      {Stamp(midnight + 50709006.6), Text("2024-03-05 14:05:09.7"), true},
      {Time(-1), Text(""), false},
      {Date(0), Text(""), false},
  });
}

TEST(ValueConversion, TimeTextRoundTripKeepsMillisecondsOnlyWithSeconds) {
  for (auto [ms, back] : {std::pair{50709007, 50709007}, std::pair{50700500, 50700000}}) {
    std::array<uint8_t, kValueBufferSize> buffer{};
    PutInt32(buffer.data(), ms);
    // The second conversion reads the text this one leaves in the buffer, so a failure here has to
    // end the test.
    ASSERT_TRUE(ConvertDataValue(dtTime, 4, 0, dtString, kValueBufferSize, 0, buffer.data()));
    ASSERT_TRUE(ConvertDataValue(dtString, kValueBufferSize, 0, dtTime, 4, 0, buffer.data()));
    EXPECT_EQ(GetInt32(buffer.data()), back);
  }
}

TEST(ValueConversion, SameTypeTextIsCutToTheTarget) {
  std::array<uint8_t, 16> buffer{};
  std::memcpy(buffer.data(), "abcdefghij", 11);
  // Six bytes hold five letters and the closing zero, so "abcdefghij" becomes "abcde".
  EXPECT_TRUE(ConvertDataValue(dtString, 11, 0, dtString, 6, 0, buffer.data()));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "abcde");

  // Other same-type pairs are left alone, even with other decimals.
  std::array<uint8_t, kBcdValueSize> bcd{}, before{};
  CurrencyToBcd(123456, 4, bcd.data());
  before = bcd;
  EXPECT_TRUE(ConvertDataValue(dtBcd, kBcdValueSize, 4, dtBcd, kBcdValueSize, 2, bcd.data()));
  EXPECT_EQ(bcd, before);
}

TEST(ValueConversion, TextNeverRunsPastTheLargerSize) {
  // A timestamp (8 bytes) as text in a field of 11: the buffer has 11 bytes and keeps them.
  std::array<uint8_t, 16> buffer;
  // The fill serves as a guard: byte 11 lies just past the field and must still hold 0xAB
  // afterwards.
  buffer.fill(0xAB);
  PutDouble(buffer.data(), static_cast<double>(DateToDayNumber(2024, 3, 5)) * 86400000.0 + 50709007.0);
  EXPECT_TRUE(ConvertDataValue(dtTimeStamp, 8, 0, dtString, 11, 0, buffer.data()));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "2024-03-05");
  EXPECT_EQ(buffer[11], 0xAB);

  // A text source is read only within its size.
  std::array<uint8_t, 8> digits;
  // All eight bytes are digits with no closing zero, so only the source size of 3 can stop the
  // reading after "123".
  std::memcpy(digits.data(), "12345678", 8);
  EXPECT_TRUE(ConvertDataValue(dtString, 3, 0, dtInteger, 4, 0, digits.data()));
  EXPECT_EQ(GetInt32(digits.data()), 123);
}

TEST(ValueConversion, BlobsBytesAndUnknownCodes) {
  // Each row pairs the result with the bytes left behind. Some pairs succeed without touching the
  // buffer, while the failing ones, all with a BLOB target, clear it. Bytes to an integer field
  // are cut like text to the target size: four bytes keep "ABC" and a zero, and the rest stays.
  struct Case {
    uint8_t from;
    uint16_t fromSize;
    uint8_t to;
    uint16_t toSize;
    bool ok;
    std::string after; // buffer bytes 0-7 afterwards
  } cases[] = {
      {dtBlob, 8, dtInteger, 4, true, "ABCDEFGH"},
      {13, 8, dtString, 20, true, "ABCDEFGH"},
      {dtBytes, 8, dtBlob, 10, false, std::string(8, '\0')},
      {dtBytes, 8, dtInteger, 4, true, std::string("ABC\0EFGH", 8)},
      {dtVarBytes, 8, dtString, 20, true, "ABCDEFGH"},
      {dtInteger, 4, dtBytes, 8, true, "ABCDEFGH"},
      {dtString, 8, dtVarBytes, 4, true, "ABCDEFGH"},
      {dtInteger, 4, dtBlob, 8, false, std::string(8, '\0')},
      {dtString, 8, dtBlob, 8, false, std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 32> buffer{};
    std::memcpy(buffer.data(), "ABCDEFGH", 8);
    EXPECT_EQ(ConvertDataValue(c.from, c.fromSize, 0, c.to, c.toSize, 0, buffer.data()), c.ok)
        << int(c.from) << " to " << int(c.to);
    // The length is given because the expected bytes can contain zeros, which would otherwise end
    // the string early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 8), c.after)
        << int(c.from) << " to " << int(c.to);
  }
}

} // namespace value_conversion_test
} // namespace qorvan
