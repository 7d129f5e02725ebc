/*
 * Drives FormatFloat and TryParseNumberText with tables of cases, then follows the same formats
 * through the fields of an in-memory table. A picture such as ",0.00" controls grouping and
 * decimals, and DecimalsFormat builds such pictures from a number of places. Formatting reports a
 * bad picture by throwing, while reading reports bad text through its result. The last test shows
 * where a field applies its picture and where it keeps the plain text.
 */
#include "platform/data/mem_table.h"
#include "platform/data/number_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform {
namespace number_format_test {

// In these pictures a leading comma asks for grouping, a 0 forces a digit and a # shows one only
// when needed: 1.5 gives "1,5" with ",0.###" but "1,0" comes from 1.0 with "0.0#". Rounding works
// on the decimal reading of the double, so 1.005 gives "1,01" although its binary value lies
// slightly below the half.
TEST(NumberFormat, WritesPictureFormatsWithBrazilianSeparators) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      // halves go away from zero, on the decimal value the double stands for
      {",0.00", 2.675, "2,68"},
      {",0.00", -2.675, "-2,68"},
      {",0.00", 1.005, "1,01"},
      {",0.00", 0.125, "0,13"},
      {",0.00", 1.004999, "1,00"},
      {",0.", 2.5, "3"},
      {",0.", -2.5, "-3"},
      {",0.", 0.5, "1"},
      {"###,##0.000", 0.0005, "0,001"},
      {"###,##0.000", -0.0005, "-0,001"},
      // sums of doubles that sit just below a half still round as the decimal reads
      {",0.00", 1.15 * 3, "3,45"},
      {",0.00", 0.1 + 0.2, "0,30"},
      // carry into a new integer digit and across a group
      {",0.00", 999.995, "1.000,00"},
      {",0.00", 999999.999, "1.000.000,00"},
      // negatives and negative results that round to zero
      {",0.00", -1234.5, "-1.234,50"},
      {",0.00", -0.004, "0,00"},
      {",0.", -0.4, "0"},
      // large numbers: grouping, and 15 significant digits
      {",0.00", 1234567890.12, "1.234.567.890,12"},
      {"###,##0.000", 123456789012.5, "123.456.789.012,500"},
      {",0.", 1e18, "1.000.000.000.000.000.000"},
      {",0.00", 123456789012345678.0, "123.456.789.012.346.000,00"},
      // small values, zero decimals, grouping off
      {",0.00", 0.0, "0,00"},
      {",0.00", 1e-20, "0,00"},
      {"0.00", 1234.5, "1234,50"},
      {"000", 7, "007"},
      // optional decimals
      {",0.###", 1.5, "1,5"},
      {",0.###", 2.0, "2"},
      {",0.###", 1.23456, "1,235"},
      {"0.0#", 1.0, "1,0"},
      // no integer zero in the picture
      {".00", 0.5, ",50"},
      {"#,##0.00", 12.0, "12,00"},
  };
  for (const Case& c : cases) {
    // to_string keeps six decimals, so 1e-20 is traced as 0.000000; the picture beside it helps to
    // tell the cases apart.
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
    EXPECT_EQ(FormatFloat(c.format, c.value), c.expected);
  }
}

TEST(NumberFormat, SpecialValuesAndOtherSeparators) {
  EXPECT_EQ(FormatFloat(",0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FormatFloat(",0.00", std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(FormatFloat(",0.00", -std::numeric_limits<double>::infinity()), "-INF");
  // The pair gives the decimal separator first and the grouping separator second.
  EXPECT_EQ(FormatFloat(",0.00", 1234.5, {'.', ','}), "1,234.50");
}

TEST(NumberFormat, RefusesFormatsOutsideTheGrammar) {
  // The list covers an empty picture, a second point, a comma or letter among the decimals, a 0
  // after a # in the decimals, literal text and a second section after a semicolon.
  for (const char* format : {"", "0.0.0", "0,00x", "0.#0", "R$ 0.00", "0.00;-0.00"}) {
    SCOPED_TRACE(format);
    try {
      FormatFloat(format, 1.0);
      // Reached only when FormatFloat returned normally. The failure is not fatal, so the
      // remaining pictures are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const ENumberFormatError& e) {
      EXPECT_EQ(std::string(e.what()), "invalid number format '" + std::string(format) + "'");
    }
  }
}

TEST(NumberFormat, DecimalsFormatFollowsTheConfiguredPlaces) {
  EXPECT_EQ(DecimalsFormat(0), ",0.");
  EXPECT_EQ(DecimalsFormat(2), ",0.00");
  EXPECT_EQ(DecimalsFormat(5), ",0.00000");
  // A negative number of places counts as zero. The picture keeps its trailing point, yet no
  // separator is written: ",0." turns 2.5 into "3".
  EXPECT_EQ(DecimalsFormat(-1), ",0.");
  EXPECT_EQ(FormatFloat(DecimalsFormat(3), 1234.56789), "1.234,568");
}

// Blank text counts as zero, a dot may only group the integer part and a comma starts the
// decimals, so ",5" is read as 0.5 and ".5" is refused.
TEST(NumberFormat, ReadsWhatItWritesAndWhatPeopleType) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.234,56", true, 1234.56},
      {" -1.234,5 ", true, -1234.5},
      {"12", true, 12},
      {"0,5", true, 0.5},
      {"", true, 0},
      {"   ", true, 0},
      {",5", true, 0.5},
      {"1,2,3", false, 0},
      {"abc", false, 0},
      {"1.234,5x", false, 0},
      {"-", false, 0},
      {"1,5.0", false, 0},
      {".5", false, 0},
      {"1-2", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The odd starting value shows whether the output was written: refused text must leave -99 in
    // place, while accepted blank text must replace it with 0.
    double value = -99;
    EXPECT_EQ(TryParseNumberText(c.text, value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -99);
  }
}

TEST(NumberFormat, FieldsShowNumbersThroughTheirDisplayFormat) {
  TMemTable table;
  table.FieldDefs().Add("Qtd", ftFloat);
  table.FieldDefs().Add("Num", ftInteger);
  table.FieldDefs().Add("Nome", ftString, 10);
  table.CreateDataSet();
  table.AppendRecord({TVariant(1234.5), TVariant(1234567), TVariant("ABC")});
  table.AppendRecord({TVariant::Null(), TVariant::Null(), TVariant::Null()});
  // Appending leaves the table on the second, all-null row, so the cursor has to go back before
  // the field texts are read.
  table.First();
  TField& qtd = table.FieldByName("Qtd");
  TField& num = table.FieldByName("Num");
  TField& nome = table.FieldByName("Nome");
  EXPECT_EQ(qtd.DisplayText(), qtd.AsString()); // no format: the plain text
  qtd.SetDisplayFormat(DecimalsFormat(3));
  num.SetDisplayFormat(",0.");
  // A numeric picture on a string field has no effect, and "ABC" is shown unchanged below.
  nome.SetDisplayFormat(",0.00");
  EXPECT_EQ(qtd.DisplayText(), "1.234,500");
  EXPECT_EQ(qtd.Text(), qtd.AsString()); // the edit text keeps no format
  EXPECT_EQ(num.DisplayText(), "1.234.567");
  EXPECT_EQ(nome.DisplayText(), "ABC");
  table.Next();
  EXPECT_EQ(table.FieldByName("Num").DisplayText(), "");
  // another row's display text, read in place
  EXPECT_EQ(table.DisplayTextAt(1, num), "1.234.567");
  // Reading row 1 through DisplayTextAt must not move the cursor from row 2.
  EXPECT_EQ(table.RecNo(), 2);
}

} // namespace number_format_test
} // namespace platform
