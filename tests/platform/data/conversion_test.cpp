// Value conversions: Variants between types (texts in pt-BR formats), currency and BCD values, time
// stamps, and the field codecs that turn values into the engine's native bytes and back.

#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/variant.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/user_date_time_text.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using qorvan::test::ErrorMessageOf;

namespace platform {
namespace conversion_test {

// Checks value conversion in two layers, using tables of inputs and expected results. The variant
// tests turn values into text and other types and compare the message of each failed conversion.
// The codec tests encode variants into native buffers, compare the bytes, and decode back, with
// the field type deciding what kind of value returns. The last test covers the millisecond stamp
// behind date-times.
TEST(VariantConversion, ToText) {
  struct Case {
    TVariant value;
    std::string text;
  };
  // Currency is an integer scaled by 10000, so 12345 prints as 1,2345 and -10000 as plain -1. A
  // date without a time prints only the day, and 0.5, whose day part is zero, prints only the
  // time. Byte E1 is á in Windows-1252, so raw bytes become text through that code page.
  const std::vector<Case> cases = {
      {TVariant(), ""},
      {TVariant(int32_t(-5)), "-5"},
      {TVariant(int64_t(9000000000LL)), "9000000000"},
      {TVariant(1.5), "1,5"},
      {TVariant(1e20), "1E20"},
      {TVariant::Currency(12345), "1,2345"},
      {TVariant::Currency(-10000), "-1"},
      {TVariant(true), "True"},
      {TVariant(false), "False"},
      {TVariant::Date(qorvan::EncodeDate(2024, 2, 29)), "29/02/2024"},
      {TVariant::Date(qorvan::EncodeDate(2024, 2, 29) + qorvan::EncodeTime(13, 5, 9, 0)),
       "29/02/2024 13:05:09"},
      {TVariant::Date(0.5), "12:00:00"},
      {TVariant::Bytes("\xE1gua"), "água"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.AsString(), c.text);
  }
}

TEST(VariantConversion, FromTextAndBetweenNumbers) {
  EXPECT_EQ(TVariant("  42").AsInteger(), 42);
  EXPECT_EQ(TVariant("2,5").AsInteger(), 3); // halves away from zero
  EXPECT_EQ(TVariant(-2.5).AsInteger(), -3);
  EXPECT_EQ(TVariant(2.4999).AsInteger(), 2);
  EXPECT_DOUBLE_EQ(TVariant("1,25").AsFloat(), 1.25);
  EXPECT_EQ(TVariant("1,23456").AsCurrency(), 12346);
  EXPECT_EQ(TVariant(0.00005).AsCurrency(), 1);
  EXPECT_EQ(TVariant::Currency(15000).AsInteger(), 2);
  EXPECT_EQ(TVariant::Currency(-25000).AsInteger(), -3);
  EXPECT_EQ(TVariant(true).AsInteger(), -1);
  EXPECT_TRUE(TVariant("true").AsBoolean());
  EXPECT_FALSE(TVariant("0").AsBoolean());
  // A fraction counts as true; rounding 0.1 to an integer first would give 0 and false.
  EXPECT_TRUE(TVariant(0.1).AsBoolean());
  EXPECT_EQ(TVariant().AsInteger(), 0);
  EXPECT_EQ(TVariant("31/12/2023").AsDateTime(), qorvan::EncodeDate(2023, 12, 31));
  EXPECT_EQ(TVariant("31/12/2023 23:59:58").AsDateTime(),
            qorvan::EncodeDate(2023, 12, 31) + qorvan::EncodeTime(23, 59, 58, 0));
  EXPECT_EQ(TVariant(int32_t(300)).AsType(TVarType::varWord), TVariant(uint16_t(300)));
  EXPECT_EQ(TVariant("7").AsType(TVarType::varInt64), TVariant(int64_t(7)));
}

TEST(VariantConversion, FailuresNameBothTypes) {
  struct Case {
    std::function<void()> action;
    std::string message;
  };
  // Unreadable values and numbers out of range have separate texts. For example, 40000 is a valid
  // Integer but exceeds the Smallint maximum of 32767, so it reports an overflow.
  const std::vector<Case> cases = {
      {[] { TVariant("abc").AsInteger(); }, "Could not convert variant of type (String) into type (Integer)"},
      {[] { TVariant::Null().AsInteger(); }, "Could not convert variant of type (Null) into type (Integer)"},
      {[] { TVariant::Null().AsString(); }, "Could not convert variant of type (Null) into type (String)"},
      {[] { TVariant("x").AsBoolean(); }, "Could not convert variant of type (String) into type (Boolean)"},
      {[] { TVariant("32/01/2024").AsDateTime(); },
       "Could not convert variant of type (String) into type (Date)"},
      {[] { TVariant(int64_t(1) << 40).AsInteger(); },
       "Overflow while converting variant of type (Int64) into type (Integer)"},
      {[] { TVariant(40000).AsType(TVarType::varSmallint); },
       "Overflow while converting variant of type (Integer) into type (Smallint)"},
      {[] { TVariant(1e300).AsCurrency(); },
       "Overflow while converting variant of type (Double) into type (Currency)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorMessageOf(c.action), c.message);
  }
}

struct CodecCase {
  TFieldType type;
  // Declared length for text and byte fields. The native size can be larger: a string of size 5
  // takes 6 bytes with its terminator, and ftVarBytes of size 4 takes 6 with its two-byte length
  // in front.
  int size;
  TVariant value;
  std::vector<uint8_t> bytes;
  TVariant decoded; // what reading the bytes back gives
};

TEST(FieldCodec, ValuesRoundTripThroughEngineBytes) {
  // Byte 0 holds the digit count and byte 1 the decimals; packed digits follow from byte 2, two
  // per byte. The 32 digits end at byte 17, so 1.5 with four decimals puts 01 50 00 in bytes 15 to
  // 17.
  std::vector<uint8_t> bcd(34, 0);
  bcd[0] = 32;
  bcd[1] = 4;
  bcd[15] = 0x01; // 15000 in the last digits of 32: ...0001 5000
  bcd[16] = 0x50;
  const std::vector<CodecCase> cases = {
      {ftString, 5, TVariant("Olá"), {'O', 'l', 0xE1, 0, 0, 0}, TVariant("Olá")},
      {ftString, 3, TVariant("abcdef"), {'a', 'b', 'c', 0}, TVariant("abc")},
      {ftFixedChar, 2, TVariant("€"), {0x80, 0, 0}, TVariant("€")},
      {ftSmallint, 0, TVariant(int32_t(-2)), {0xFE, 0xFF}, TVariant(int16_t(-2))},
      {ftWord, 0, TVariant(int32_t(65535)), {0xFF, 0xFF}, TVariant(uint16_t(65535))},
      {ftBoolean, 0, TVariant(true), {1, 0}, TVariant(true)},
      {ftInteger, 0, TVariant(int32_t(0x01020304)), {4, 3, 2, 1}, TVariant(int32_t(0x01020304))},
      {ftAutoInc, 0, TVariant("7"), {7, 0, 0, 0}, TVariant(int32_t(7))},
      {ftLargeint, 0, TVariant(int64_t(-1)), std::vector<uint8_t>(8, 0xFF), TVariant(int64_t(-1))},
      {ftFloat, 0, TVariant(1.5), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, TVariant(1.5)},
      {ftCurrency, 0, TVariant::Currency(15000), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, TVariant::Currency(15000)},
      {ftBCD, 4, TVariant(1.5), bcd, TVariant::Currency(15000)},
      {ftDate,
       0,
       TVariant::Date(qorvan::EncodeDate(1, 1, 1)),
       {1, 0, 0, 0},
       TVariant::Date(qorvan::EncodeDate(1, 1, 1))},
      {ftTime,
       0,
       TVariant::Date(qorvan::EncodeTime(0, 0, 1, 0)),
       {0xE8, 3, 0, 0},
       TVariant::Date(qorvan::EncodeTime(0, 0, 1, 0))},
      {ftBytes, 3, TVariant::Bytes("ab"), {'a', 'b', 0}, TVariant::Bytes(std::string("ab\0", 3))},
      {ftVarBytes, 4, TVariant::Bytes("ab"), {2, 0, 'a', 'b', 0, 0}, TVariant::Bytes("ab")},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    // Must hold before encoding: the buffer is sized from the expected bytes, and EncodeNative
    // gets a bare pointer with no length to stop at.
    ASSERT_EQ(NativeDataSize(c.type, c.size), static_cast<int>(c.bytes.size()));
    // The CC filler makes the comparison fail if the encoder leaves a terminator or padding byte
    // unwritten.
    std::vector<uint8_t> buffer(c.bytes.size(), 0xCC);
    EncodeNative(c.type, c.size, c.value, buffer.data());
    EXPECT_EQ(buffer, c.bytes);
    EXPECT_EQ(DecodeNative(c.type, c.size, c.bytes.data()), c.decoded);
  }
  EXPECT_EQ(NativeDataSize(ftMemo, 0), 0);
  uint8_t small[2];
  EXPECT_EQ(ErrorMessageOf([&] { EncodeNative(ftSmallint, 0, TVariant(40000), small); }),
            "Overflow while converting variant of type (Integer) into type (Smallint)");
  EXPECT_EQ(
      ErrorMessageOf([&] { EncodeNative(ftADT, 0, TVariant(1), small, DefaultFormatSettings(), "Campo"); }),
      "Field 'Campo' is of an unsupported type");
}

TEST(FieldCodec, TimeStampsCountMillisecondsFromDayOne) {
  struct Case {
    qorvan::TDateTime value;
    double stamp;
  };
  // A stamp is the day number, counting 01/01/0001 as day 1, times 86400000, plus the milliseconds
  // of the day. TDateTime 0.0 is 30/12/1899, day 693594. Dates before that are negative, so the
  // 1850 case joins its time with CombineDateAndTime instead of a plain addition; 0.25 of a day is
  // 21600000.
  const std::vector<Case> cases = {
      {qorvan::CombineDateAndTime(qorvan::EncodeDate(1, 1, 2), qorvan::EncodeTime(0, 0, 0, 1)),
       2.0 * 86400000 + 1},
      {0.0, 693594.0 * 86400000},
      {qorvan::CombineDateAndTime(qorvan::EncodeDate(1850, 6, 1), 0.25),
       (qorvan::DateToDayNumber(1850, 6, 1)) * 86400000.0 + 21600000},
      {qorvan::EncodeDate(9999, 12, 31) + qorvan::EncodeTime(23, 59, 59, 999),
       qorvan::kMaxDayNumber * 86400000.0 + 86399999},
  };
  for (const Case& c : cases) {
    // Stamps here are whole numbers far below 2^53, so a double holds them exactly. The way back
    // gives a fraction of a day, hence the tolerance of 1e-9 day, about 0.09 milliseconds.
    EXPECT_EQ(DateTimeToNativeDateTime(c.value), c.stamp);
    EXPECT_NEAR(NativeDateTimeToDateTime(c.stamp), c.value, 1e-9);
  }
  // A time field keeps only the time of day; a date field only the day.
  std::vector<uint8_t> buffer(4);
  EncodeNative(ftTime, 0, TVariant::Date(qorvan::EncodeDate(2020, 5, 5) + 0.75), buffer.data());
  EXPECT_EQ(DecodeNative(ftTime, 0, buffer.data()).AsString(), "18:00:00");
  EncodeNative(ftDate, 0, TVariant::Date(qorvan::EncodeDate(2020, 5, 5) + 0.75), buffer.data());
  EXPECT_EQ(DecodeNative(ftDate, 0, buffer.data()).AsString(), "05/05/2020");
}

} // namespace conversion_test
} // namespace platform
