/*
 * Feeds single values in engine encoding through ConvertConstantValue and checks what comes back:
 * the bytes written, the lost flag and Loss.Changed. In these cases Lost goes with a number
 * outside the target's range, while Changed goes with a result that no longer equals its source,
 * so a cut fraction sets only Changed. TValue builds the source and reads the target, and Convert
 * runs one conversion between them.
 */
#include "engine/expr/constant_conversion.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/data_types.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace qorvan {
namespace constant_conversion_test {

// A value in engine encoding, big enough for any fixed-size type.
struct TValue {
  std::array<uint8_t, kBcdValueSize> Bytes{};
  // Copies the raw bytes of v, so T must have the width and signedness of the engine type named
  // beside it, and must fit in kBcdValueSize bytes. The rest of the buffer stays zero.
  template <typename T> static TValue Of(T v) {
    TValue value;
    std::memcpy(value.Bytes.data(), &v, sizeof v);
    return value;
  }
  // The amount counts 1/10,000 units whatever `decimals` says: -50000 is -5.
  static TValue Bcd(TCurrency c, int decimals = 4) {
    TValue value;
    CurrencyToBcd(c, decimals, value.Bytes.data());
    return value;
  }
  // Nothing here remembers the stored type, so the caller must pick the T that fits the target
  // type it converted to.
  template <typename T> T As() const {
    T v;
    std::memcpy(&v, Bytes.data(), sizeof v);
    return v;
  }
};

struct TOutcome {
  TValue Target;
  bool Lost;
  TConstantLoss Loss;
};

TOutcome Convert(uint8_t from, const TValue& source, uint8_t to, uint8_t decimals = 0) {
  TOutcome out{};
  // The filler makes an expected zero meaningful: a conversion that wrote nothing would leave 0xAA
  // bytes and not 0.
  out.Target.Bytes.fill(0xAA);
  // Must start false, because the conversion leaves a flag that is already true as it is (see
  // LostIsOnlyEverSet).
  out.Lost = false;
  ConvertConstantValue(from, source.Bytes.data(), to, decimals, out.Target.Bytes.data(), out.Lost, &out.Loss);
  return out;
}

TEST(ConstantConversion, IntegerTargetsClampAndCut) {
  struct Case {
    uint8_t From;
    TValue Source;
    uint8_t To;
    int64_t Expected;
    bool Lost;
    bool Changed;
  };
  // Fractions are cut toward zero before the range matters: -0.5 to dtWord gives 0, changed but
  // not lost, while -1 is clamped to 0 and counts as lost. A float of 7.0 converts exactly and
  // sets neither flag.
  const Case cases[] = {
      {dtInteger, TValue::Of<int32_t>(70000), dtSmallInt, 32767, true, true},
      {dtInteger, TValue::Of<int32_t>(-70000), dtSmallInt, -32768, true, true},
      {dtInteger, TValue::Of<int32_t>(-5), dtSmallInt, -5, false, false},
      {dtWord, TValue::Of<uint16_t>(40000), dtSmallInt, 32767, true, true},
      {dtInteger, TValue::Of<int32_t>(-1), dtWord, 0, true, true},
      {dtInteger, TValue::Of<int32_t>(70000), dtWord, 65535, true, true},
      {dtFloat, TValue::Of<double>(-0.5), dtWord, 0, false, true},
      {dtFloat, TValue::Of<double>(2.9), dtInteger, 2, false, true},
      {dtFloat, TValue::Of<double>(-2.9), dtInteger, -2, false, true},
      {dtFloat, TValue::Of<double>(7.0), dtInteger, 7, false, false},
      {dtFloat, TValue::Of<double>(3e9), dtInteger, 2147483647, true, true},
      {dtLargeInt, TValue::Of<int64_t>(-3000000000LL), dtInteger, -2147483648LL, true, true},
      {dtSmallInt, TValue::Of<int16_t>(-7), dtLargeInt, -7, false, false},
      {dtFloat, TValue::Of<double>(-1e30), dtLargeInt, INT64_MIN, true, true},
      {dtFloat, TValue::Of<double>(123.75), dtLargeInt, 123, false, true},
      {dtBcd, TValue::Bcd(123456), dtInteger, 12, false, true}, // 12.3456
      {dtBcd, TValue::Bcd(-50000), dtSmallInt, -5, false, false},
      {dtBoolean, TValue::Of<uint16_t>(7), dtInteger, 1, false, true},
  };
  for (const Case& c : cases) {
    TOutcome out = Convert(c.From, c.Source, c.To);
    // Reads just the target's own width, since a wider read would take in bytes beyond a 2- or
    // 4-byte value. The signedness matters too: 65535 in a dtWord would read as -1 through
    // int16_t.
    int64_t got = c.To == dtSmallInt  ? out.Target.As<int16_t>()
                  : c.To == dtWord    ? out.Target.As<uint16_t>()
                  : c.To == dtInteger ? out.Target.As<int32_t>()
                                      : out.Target.As<int64_t>();
    SCOPED_TRACE(testing::Message() << "from " << int(c.From) << " to " << int(c.To) << " expect "
                                    << c.Expected);
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(out.Lost, c.Lost);
    EXPECT_EQ(out.Loss.Changed, c.Changed);
  }
}

TEST(ConstantConversion, FloatBcdBooleanAndDates) {
  TOutcome f = Convert(dtBcd, TValue::Bcd(-12345), dtFloat);
  EXPECT_DOUBLE_EQ(f.Target.As<double>(), -1.2345);
  EXPECT_FALSE(f.Loss.Changed);

  // 2^53 + 1 is the first whole number a double cannot hold. The result is off by one but well
  // inside the range, hence Changed without Lost.
  TOutcome big = Convert(dtLargeInt, TValue::Of<int64_t>((1LL << 53) + 1), dtFloat);
  EXPECT_TRUE(big.Loss.Changed);
  EXPECT_FALSE(big.Lost);

  TOutcome b = Convert(dtInteger, TValue::Of<int32_t>(42), dtBcd, 2);
  EXPECT_EQ(BcdToCurrency(b.Target.Bytes.data()), 420000);
  EXPECT_FALSE(b.Loss.Changed);

  // 1.23456 is 12345.6 units of 1/10,000, which rounds to 12346; integer targets cut instead.
  TOutcome rounded = Convert(dtFloat, TValue::Of<double>(1.23456), dtBcd, 4);
  EXPECT_EQ(BcdToCurrency(rounded.Target.Bytes.data()), 12346);
  EXPECT_TRUE(rounded.Loss.Changed);
  EXPECT_FALSE(rounded.Lost);

  // Rounding goes to the requested decimals, so 1.235 becomes 1.24, read back as 12400.
  TOutcome twoDecimals = Convert(dtFloat, TValue::Of<double>(1.235), dtBcd, 2);
  EXPECT_EQ(BcdToCurrency(twoDecimals.Target.Bytes.data()), 12400);
  EXPECT_TRUE(twoDecimals.Loss.Changed);

  TOutcome exact = Convert(dtFloat, TValue::Of<double>(2.5), dtBcd, 2);
  EXPECT_EQ(BcdToCurrency(exact.Target.Bytes.data()), 25000);
  EXPECT_FALSE(exact.Loss.Changed);

  EXPECT_EQ(Convert(dtLargeInt, TValue::Of<int64_t>(-9), dtBoolean).Target.As<uint16_t>(), 1);
  EXPECT_EQ(Convert(dtWord, TValue::Of<uint16_t>(0), dtBoolean).Target.As<uint16_t>(), 0);

  constexpr double kDay = 86400000.0;
  TOutcome midnight = Convert(dtTimeStamp, TValue::Of<double>(739000 * kDay), dtDate);
  EXPECT_EQ(midnight.Target.As<int32_t>(), 739000);
  EXPECT_FALSE(midnight.Loss.Changed);
  // 79199999.6 ms is 0.4 ms short of 22:00. Dropping the time of day counts as a change, but not
  // as a loss.
  TOutcome evening = Convert(dtTimeStamp, TValue::Of<double>(739000 * kDay + 79199999.6), dtDate);
  EXPECT_EQ(evening.Target.As<int32_t>(), 739000);
  EXPECT_TRUE(evening.Loss.Changed);
  EXPECT_FALSE(evening.Lost);
  // Rounding to a whole millisecond can reach the next day.
  EXPECT_EQ(Convert(dtTimeStamp, TValue::Of<double>(739001 * kDay - 0.4), dtDate).Target.As<int32_t>(),
            739001);

  EXPECT_DOUBLE_EQ(Convert(dtDate, TValue::Of<int32_t>(739000), dtTimeStamp).Target.As<double>(),
                   739000 * kDay);
}

TEST(ConstantConversion, PairWithoutRuleWritesZero) {
  // A pair without a rule still writes a zero over the filler, and it reports only Changed, so a
  // caller that looks at Lost alone would not notice.
  TOutcome out = Convert(dtDate, TValue::Of<int32_t>(739000), dtInteger);
  EXPECT_EQ(out.Target.As<int32_t>(), 0);
  EXPECT_TRUE(out.Loss.Changed);
  EXPECT_FALSE(out.Lost);
  TOutcome time = Convert(dtFloat, TValue::Of<double>(5.0), dtTime);
  EXPECT_EQ(time.Target.As<int32_t>(), 0);
  EXPECT_TRUE(time.Loss.Changed);
}

TEST(ConstantConversion, LostIsOnlyEverSet) {
  bool lost = true;
  TValue source = TValue::Of<int32_t>(5);
  TValue target;
  // 5 fits a dtSmallInt, so this conversion has no loss of its own and must not clear the flag;
  // one flag can thus collect the losses of several calls. The loss details are optional and left
  // out here.
  ConvertConstantValue(dtInteger, source.Bytes.data(), dtSmallInt, 0, target.Bytes.data(), lost);
  EXPECT_TRUE(lost);
  EXPECT_EQ(target.As<int16_t>(), 5);
}

} // namespace constant_conversion_test
} // namespace qorvan
