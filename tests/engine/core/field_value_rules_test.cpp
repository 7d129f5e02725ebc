/*
 * Checks the byte sizes that field definitions and function results take, the comparisons that
 * order lists, and the default text index settings. Rows of inputs go straight into free functions
 * and the results are compared, so the tests open no session or database and share no state.
 */
#include "engine/core/field_value_rules.h"
#include "engine/core/text_index_params.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace {

TEST(FieldValueRules, RecordAndKeySizes) {
  struct Case {
    uint8_t type, subType;
    uint16_t length;
    uint16_t dataSize;
    int32_t keySize;
  };
  // With Length 10 a wide string takes 10 * 2 + 1 = 21 bytes and a plain one 10 + 1 = 11, while
  // bytes take just their length. The BCD row is where the two sizes part: 34 bytes in the record
  // but 8 in a key.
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
  // No length is passed here, so strings get a fixed size for each subtype. Type 13, which took
  // its size from Length above, therefore comes out as 0.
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

TEST(FieldValueRules, ListOrderings) {
  EXPECT_EQ(CompareListNames("  Materiais.dat ", "materiais.DAT"), 0);
  EXPECT_LT(CompareListNames("Grupos", "Materiais"), 0);
  EXPECT_GT(CompareListNames("materiais", "Grupos"), 0);
  EXPECT_LT(CompareListNumbers(-5, 3), 0);
  // The difference of these two does not fit in 64 bits, so a comparison made by subtracting would
  // fail here.
  EXPECT_GT(CompareListNumbers(INT64_MAX, INT64_MIN), 0);
  EXPECT_EQ(CompareListNumbers(7, 7), 0);
  // A missing number sorts before a present one, and two missing ones are equal, which keeps the
  // ordering consistent for sorting.
  EXPECT_LT(CompareTransactionTables(std::nullopt, 1), 0);
  EXPECT_GT(CompareTransactionTables(1, std::nullopt), 0);
  EXPECT_EQ(CompareTransactionTables(std::nullopt, std::nullopt), 0);
  EXPECT_LT(CompareTransactionTables(2, 10), 0);
}

TEST(TextIndexParams, Defaults) {
  // The word already in the list shows that defaults are added behind it: 1 + 22 = 23, with "A" at
  // index 1.
  std::vector<std::string> words = {"KEEP"};
  TCharSet space, include;
  GetDefaultTextIndexParams(words, space, include);
  ASSERT_EQ(words.size(), 23u);
  EXPECT_EQ(words[1], "A");
  EXPECT_EQ(words[14], "THE");
  EXPECT_EQ(words[22], "WILL");
  // The members come out in ascending byte order. A member 0 would come first and break the match.
  EXPECT_EQ(CharSetToStr(space),
            std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                        "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
                        " *+,-./:;<=>\\`"));
  EXPECT_TRUE(include.Contains('_'));
  EXPECT_TRUE(include.Contains('7'));
  EXPECT_TRUE(include.Contains(0xE9));
  EXPECT_TRUE(include.Contains(254));
  EXPECT_FALSE(include.Contains(255));
  EXPECT_FALSE(include.Contains('-'));
  EXPECT_FALSE(include.Contains(0));
}

} // namespace
} // namespace qorvan
