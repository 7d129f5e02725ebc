/*
 * Checks the rules for single field values through tables of cases and byte comparisons: stored
 * and key sizes, index keys, default texts, list orderings and the default text index settings.
 * The key tests share one path: Field() builds a definition and works out its data size, then
 * Key() takes the key size from it, has the value converted and strips the leading flag byte. What
 * matters about a key is that comparing its bytes gives the order of the values.
 */
#include "engine/runtime/text_index_params.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/field_value_rules.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace field_value_rules_test {

TEST(FieldValueRules, RecordAndKeySizes) {
  struct Case {
    uint8_t type, subType;
    uint16_t length;
    uint16_t dataSize;
    int32_t keySize;
  };
  // A key is as long as the stored value except for BCD, where 34 bytes shrink to 8. Type 13 has
  // no rule of its own and takes its length for both sizes.
  const Case cases[] = {
      {dtString, stWideChar, 10, 21, 21},  {dtString, stPlain, 10, 11, 11},
      {dtString, stFixedChar, 10, 11, 11}, {dtBytes, stPlain, 10, 10, 10},
      {dtVarBytes, stPlain, 7, 7, 7},      {dtBcd, stPlain, 0, 34, 8},
      {dtDate, stPlain, 0, 4, 4},          {dtTime, stPlain, 0, 4, 4},
      {dtTimeStamp, stPlain, 0, 8, 8},     {dtBlob, stMemo, 0, 8, 8},
      {dtBoolean, stPlain, 0, 2, 2},       {dtWord, stPlain, 0, 2, 2},
      {dtLargeInt, stPlain, 0, 8, 8},      {13, stPlain, 12, 12, 12},
  };
  for (const Case& c : cases) {
    TFieldDefinition field;
    field.DataType = c.type;
    field.SubType = c.subType;
    field.Length = c.length;
    field.Decimals = 3;
    CalcFieldDataSize(field);
    CalcFieldDataDecimals(field);
    EXPECT_EQ(field.DataSize, c.dataSize) << int(c.type);
    EXPECT_EQ(field.DataDecimals, 3);
    EXPECT_EQ(GetFieldKeySize(field), c.keySize) << int(c.type);
  }
}

TEST(FieldValueRules, FunctionResultSizes) {
  struct Case {
    uint8_t type, subType;
    int32_t size;
  };
  // No field length is given here, so text, memo and variable bytes get a fixed 513. A GUID in
  // braces is 38 characters plus a terminator. Types 0 and 13 give 0, unlike the field rule, which
  // falls back on the length.
  const Case cases[] = {{dtString, stPlain, 513},
                        {dtString, stWideChar, 256},
                        {dtString, stGuid, 39},
                        {dtBlob, stMemo, 513},
                        {dtVarBytes, stPlain, 513},
                        {dtDate, stPlain, 4},
                        {dtFloat, stMoney, 8},
                        {dtSmallInt, stPlain, 2},
                        {dtBcd, stPlain, 34},
                        {0, stPlain, 0},
                        {13, stPlain, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetDataTypeValueSize(c.type, c.subType), c.size) << int(c.type) << "/" << int(c.subType);
}

TFieldDefinition Field(uint8_t type, uint16_t length = 0) {
  TFieldDefinition field;
  field.DataType = type;
  field.Length = length;
  CalcFieldDataSize(field);
  return field;
}

// The key part of a value, without the caller's null-flag byte.
std::vector<uint8_t> Key(const TFieldDefinition& field, const uint8_t* value, uint32_t locale = 0,
                         bool caseInsensitive = false) {
  // The buffer has one byte more than the key. FieldValueToKey gets its start but must write from
  // the second byte on, and the filler shows whether it did.
  std::vector<uint8_t> part(1 + GetFieldKeySize(field), 0xEE);
  FieldValueToKey(field, value, part.data(), locale, caseInsensitive);
  EXPECT_EQ(part[0], 0xEE) << "the null flag byte is the caller's";
  return std::vector<uint8_t>(part.begin() + 1, part.end());
}

// Vectors compare byte by byte as unsigned values, so the stored little-endian form would not do:
// -1 is FF FF FF FF and would sort after 1, which is 01 00 00 00.
TEST(FieldValueRules, KeysKeepTheOrderOfValues) {
  TFieldDefinition bcd = Field(dtBcd);
  uint8_t low[kBcdValueSize], high[kBcdValueSize];
  // The amounts are scaled by 10,000, so -125,000 stands for -12.50.
  CurrencyToBcd(-125'000, 2, low); // -12.50
  CurrencyToBcd(30'000, 2, high);  //   3.00
  EXPECT_LT(Key(bcd, low), Key(bcd, high));
  EXPECT_EQ(Key(bcd, high).size(), 8u);

  TFieldDefinition integer = Field(dtInteger);
  uint8_t a[4], b[4];
  PutInt32(a, -1);
  PutInt32(b, 1);
  EXPECT_LT(Key(integer, a), Key(integer, b));

  TFieldDefinition smallint = Field(dtSmallInt);
  // The four-byte buffers are reused, but a small integer fills only their first two bytes.
  PutInt16(a, -300);
  PutInt16(b, 2);
  EXPECT_LT(Key(smallint, a), Key(smallint, b));

  TFieldDefinition number = Field(dtFloat);
  uint8_t x[8], y[8];
  PutDouble(x, -0.5);
  PutDouble(y, 0.25);
  EXPECT_LT(Key(number, x), Key(number, y));

  TFieldDefinition large = Field(dtLargeInt);
  // INT64_MIN has no positive counterpart, so a key built by negating the value would overflow
  // here.
  PutInt64(x, INT64_MIN);
  PutInt64(y, 0);
  EXPECT_LT(Key(large, x), Key(large, y));
}

TEST(FieldValueRules, StringKeysAreTerminatedAndCasedByLocale) {
  TFieldDefinition text = Field(dtString, 6);
  // Bytes behind the terminator are leftovers and must not reach the key; otherwise two equal
  // texts could get different keys.
  const uint8_t value[7] = {'a', 'b', 0, 'z', 'z', 'z', 'z'};
  EXPECT_EQ(Key(text, value), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 0}));
  EXPECT_EQ(Key(text, value, 0, true), (std::vector<uint8_t>{'A', 'B', 0, 0, 0, 0, 0}));
  const uint8_t accented[7] = {0xE7, 'a', 'o', 0, 0, 0, 0}; // "çao"
  EXPECT_EQ(Key(text, accented, 0, true)[0], 0xE7) << "locale 0 maps only A-Z";
  EXPECT_EQ(Key(text, accented, 1046, true)[0], 0xC7) << "a locale maps its letters";
  // All seven bytes are filled, yet the field holds six characters, so the last key byte is forced
  // to zero.
  const uint8_t unterminated[7] = {'1', '2', '3', '4', '5', '6', '7'};
  EXPECT_EQ(Key(text, unterminated), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', 0}));
}

TEST(FieldValueRules, DefaultValueTexts) {
  struct Case {
    const char* text;
    uint8_t type;
    bool valid;
  };
  // Empty text passes even for a BLOB, which takes nothing else. Keywords match in any case; a
  // timestamp accepts the current date or time, but a date refuses the current timestamp. Numbers
  // must fit their type: 32768 is one too many for a small integer, 2147483648 for an integer.
  // Dates are written year first, and the decimal sign is a point.
  const Case cases[] = {
      {"", dtBlob, true},
      {"anything", dtBlob, false},
      {"x", dtString, true},
      {"", dtInteger, true},
      {"current_date", dtTimeStamp, true},
      {"CURRENT_TIME", dtTimeStamp, true},
      {"current_timestamp", dtDate, false},
      {"CURRENT_DATE", dtDate, true},
      {"2024-02-29", dtDate, true},
      {"29/02/2024", dtDate, false},
      {"12:30", dtTime, true},
      {"2024-02-29 12:30", dtTimeStamp, true},
      {"true", dtBoolean, true},
      {"yes", dtBoolean, false},
      {"-32768", dtSmallInt, true},
      {"32768", dtSmallInt, false},
      {"65535", dtWord, true},
      {"-1", dtWord, false},
      {"2147483648", dtInteger, false},
      {"9223372036854775807", dtLargeInt, true},
      {"1.5", dtFloat, true},
      {"1,5", dtFloat, false},
      {"12.3456", dtBcd, true},
      {"abc", dtBcd, false},
      {"abc", dtVarBytes, true},
      {"abc", 13, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidDefaultValue(c.text, c.type), c.valid) << c.text << " / " << int(c.type);
}

TEST(FieldValueRules, ListOrderings) {
  EXPECT_EQ(CompareListNames("  Materiais.dat ", "materiais.DAT"), 0);
  EXPECT_LT(CompareListNames("Grupos", "Materiais"), 0);
  EXPECT_GT(CompareListNames("materiais", "Grupos"), 0);
  EXPECT_LT(CompareListNumbers(-5, 3), 0);
  // The difference of these two does not fit in 64 bits, so the comparison cannot be a
  // subtraction.
  EXPECT_GT(CompareListNumbers(INT64_MAX, INT64_MIN), 0);
  EXPECT_EQ(CompareListNumbers(7, 7), 0);
  // An absent value sorts before a present one, and two absent ones are equal. Present ones
  // compare as numbers: 2 comes before 10.
  EXPECT_LT(CompareTransactionTables(std::nullopt, 1), 0);
  EXPECT_GT(CompareTransactionTables(1, std::nullopt), 0);
  EXPECT_EQ(CompareTransactionTables(std::nullopt, std::nullopt), 0);
  EXPECT_LT(CompareTransactionTables(2, 10), 0);
}

TEST(TextIndexParams, Defaults) {
  // Words already in the list stay in front and the defaults are appended: one plus 22 makes the
  // 23 below, with the first default at index 1.
  std::vector<std::string> words = {"KEEP"};
  TCharSet space, include;
  GetDefaultTextIndexParams(words, space, include);
  ASSERT_EQ(words.size(), 23u);
  EXPECT_EQ(words[1], "A");
  EXPECT_EQ(words[14], "THE");
  EXPECT_EQ(words[22], "WILL");
  // Characters come out in ascending byte order. The text starts at 1, so byte 0 is not in the
  // set.
  EXPECT_EQ(CharSetToStr(space),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                        "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
                        " *+,-./:;<=>\\`"));
  EXPECT_TRUE(include.Contains('_'));
  EXPECT_TRUE(include.Contains('7'));
  // Bytes above ASCII count as word characters up to 254; 255 is left out.
  EXPECT_TRUE(include.Contains(0xE9));
  EXPECT_TRUE(include.Contains(254));
  EXPECT_FALSE(include.Contains(255));
  EXPECT_FALSE(include.Contains('-'));
  EXPECT_FALSE(include.Contains(0));
}

} // namespace field_value_rules_test
} // namespace qorvan
