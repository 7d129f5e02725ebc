/*
 * Checks rounding, parsing and printing of integers, floats and currency, plus small helpers for
 * sequences and extremes. Most tests walk a table of cases, concentrated at the edges of the
 * types. Currency travels as a 64-bit count of ten-thousandths, so 44300 prints as 4.43 and its
 * arithmetic stays exact. The text functions take their decimal separator from the caller,
 * directly or through locale settings.
 */
#include "engine/runtime/convert_error.h"
#include "engine/runtime/numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qorvan {
namespace numbers_test {

// As currency this is 922337203685477.5807, and the minimum below ends in .5808.
constexpr int64_t kMaxCurrency = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinCurrency = std::numeric_limits<int64_t>::min();

TEST(Numbers, FloatRoundingTakesHalvesAwayFromZero) {
  // n is the number of decimals kept. A negative n acts as 0, so 7.6 gives 7 and 8; a value with
  // no digits to drop at that precision, such as 1e300, comes back unchanged.
  struct Case {
    int n;
    double x, truncated, rounded;
  } cases[] = {
      {1, 1.29, 1.2, 1.3},
      {1, -1.29, -1.2, -1.3},
      {1, 1.25, 1.2, 1.3},
      {1, -1.25, -1.2, -1.3},
      {0, 2.5, 2, 3},
      {0, -2.5, -2, -3},
      {2, 0.0, 0, 0},
      {-3, 7.6, 7, 8},
      {25, 1.5, 1.5, 1.5},
      {2, 1e300, 1e300, 1e300},
      {20, 123.456, 123.456, 123.456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " to " + std::to_string(c.n));
    EXPECT_DOUBLE_EQ(TruncateFloat(c.n, c.x), c.truncated);
    EXPECT_DOUBLE_EQ(RoundFloat(c.n, c.x), c.rounded);
  }
}

TEST(Numbers, CurrencyRoundingTakesHalvesAwayFromZero) {
  // With n = 2 the last two of the four decimal digits go: 12350 (1.2350) truncates to 12300 and
  // rounds to 12400. From n = 4 up nothing changes. The largest value ends in 5807, so rounding up
  // would need 4193 more than the type can hold, and the truncated value is expected instead.
  struct Case {
    int n;
    int64_t value, truncated, rounded;
  } cases[] = {
      {2, 12345, 12300, 12300},
      {2, 12350, 12300, 12400},
      {2, -12350, -12300, -12400},
      {0, 25000, 20000, 30000},
      {0, -25000, -20000, -30000},
      {0, 24999, 20000, 20000},
      {4, 12345, 12345, 12345},
      {9, 12345, 12345, 12345},
      {-1, 15000, 10000, 20000},
      {0, 0, 0, 0},
      {0, kMaxCurrency, kMaxCurrency - 5807, kMaxCurrency - 5807}, // rounding up would overflow
      {0, kMinCurrency, kMinCurrency + 5808, kMinCurrency + 5808},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.n));
    EXPECT_EQ(TruncateCurrency(c.n, c.value), c.truncated);
    EXPECT_EQ(RoundCurrency(c.n, c.value), c.rounded);
  }
}

TEST(Numbers, IntegerTexts) {
  EXPECT_EQ(AnsiStrToInt(" 42"), 42);
  EXPECT_EQ(AnsiStrToInt("+7"), 7);
  EXPECT_EQ(AnsiStrToInt("-2147483648"), std::numeric_limits<int32_t>::min());
  // A leading space is accepted above, but the trailing one in "4 " is not. 2147483648 is one past
  // the 32-bit maximum.
  for (const char* bad : {"", "12a", "2147483648", "4 ", "-", "0x10"}) {
    try {
      AnsiStrToInt(bad);
      // Reached when the call above fails to throw.
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
  EXPECT_EQ(IntToAnsiStr(-12), "-12");
  EXPECT_EQ(LargeIntToAnsiStr(kMinCurrency), "-9223372036854775808");

  // The same text is tried against four ranges: 32768 fits an unsigned 16-bit word but is one too
  // large for a signed one, and "-1" is the reverse.
  struct Case {
    std::string text;
    bool word, integer, smallInt, largeInt;
  } cases[] = {
      {"65535", true, true, false, true},
      {"65536", false, true, false, true},
      {"-1", false, true, true, true},
      {"-32768", false, true, true, true},
      {"32768", true, true, false, true},
      {"2147483648", false, false, false, true},
      {"9223372036854775808", false, false, false, false},
      {"-9223372036854775808", false, false, false, true},
      {"1.0", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsWordText(c.text), c.word);
    EXPECT_EQ(IsIntegerText(c.text), c.integer);
    EXPECT_EQ(IsSmallIntText(c.text), c.smallInt);
    EXPECT_EQ(IsLargeIntText(c.text), c.largeInt);
  }
}

TEST(Numbers, GeneralFloatText) {
  // Trailing zeros are dropped, and negative zero loses its sign. Plain notation ends between
  // 0.00001 and 0.000001 at the small end, and between 15 and 16 integer digits at the large end.
  struct Case {
    double value;
    std::string expected;
  } cases[] = {
      {4.43, "4.43"},
      {4.4, "4.4"},
      {4.0, "4"},
      {0.1 + 0.2, "0.3"}, // at most 15 significant digits
      {1.0 / 3.0, "0.333333333333333"},
      {-2.5, "-2.5"},
      {100, "100"},
      {-0.0, "0"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {1.5e-7, "1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-6.02e23, "-6.02E23"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToGeneralText(c.value, '.'), c.expected);
  TLocaleSettings comma;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(FloatToLocalAnsiStr(0.5, comma), "0,5");
}

TEST(Numbers, ReadingFloatAndCurrencyTexts) {
  // Spaces on both sides are allowed. Underflow is accepted as 0 while overflow is refused, and
  // "inf" and "0x10", which strtod would take, are refused too.
  struct FloatCase {
    std::string text;
    bool ok;
    double value;
  } floats[] = {
      {"1.5", true, 1.5}, {" -2.25 ", true, -2.25}, {"1e3", true, 1000}, {"1.5E-3", true, 0.0015},
      {".5", true, 0.5},  {"1e-400", true, 0},      {"1e400", false, 0}, {"1.2.3", false, 0},
      {"e5", false, 0},   {"1e", false, 0},         {"", false, 0},      {"1,5", false, 0},
      {"inf", false, 0},  {"0x10", false, 0},
  };
  for (const FloatCase& c : floats) {
    // No row expects -99, so a call that reports success without storing a value is caught.
    double value = -99;
    EXPECT_EQ(TryTextToFloat(c.text, '.', value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  // Digits past the fourth decimal round half away from zero: -1.23455 is -12345.5 units and
  // becomes -12346. The two limit rows need every digit kept, which a detour through double would
  // lose.
  struct CurrencyCase {
    std::string text;
    bool ok;
    int64_t value;
  } currencies[] = {
      {"1.23456", true, 12346},
      {"-1.23455", true, -12346},
      {"1.23454", true, 12345},
      {"1.5e-4", true, 2},
      {"1e3", true, 10000000},
      {" 12 ", true, 120000},
      {"0.00004", true, 0},
      {"922337203685477.5807", true, kMaxCurrency},
      {"-922337203685477.5808", true, kMinCurrency},
      {"922337203685477.5808", false, 0},
      {"1e30", false, 0},
      {"abc", false, 0},
  };
  for (const CurrencyCase& c : currencies) {
    int64_t value = -99;
    EXPECT_EQ(TryTextToCurrency(c.text, '.', value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(CurrencyToText(44300, '.'), "4.43");
  EXPECT_EQ(CurrencyToText(40000, ','), "4");
  EXPECT_EQ(CurrencyToText(-1, ','), "-0,0001");
  EXPECT_EQ(CurrencyToText(kMinCurrency, '.'), "-922337203685477.5808");
}

TEST(Numbers, SequencesAndExtremes) {
  // The sequence wraps from the 32-bit maximum to 1, skipping zero and the negatives.
  EXPECT_EQ(NextSequenceValue(2147483647), 1);
  EXPECT_EQ(NextSequenceValue(1), 2);
  EXPECT_EQ(GreaterInteger(-3, 2), 2);
  EXPECT_EQ(LesserLargeInt(-3, 2), -3);
  // Read as signed 16-bit, 65535 would be -1 and lose to 2; 200 as a signed byte would fail
  // likewise.
  EXPECT_EQ(GreaterWord(65535, 2), 65535);
  EXPECT_EQ(LesserSmallInt(-32768, 2), -32768);
  EXPECT_EQ(GreaterByte(200, 100), 200);
  EXPECT_DOUBLE_EQ(LesserFloat(-0.5, 0.25), -0.5);
  EXPECT_EQ(GreaterCurrency(kMinCurrency, 0), 0);
}

} // namespace numbers_test
} // namespace qorvan
