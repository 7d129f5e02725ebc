/*
 * Covers two sets of string helpers, the general text routines and the SQL string functions,
 * together with the names given to plan steps and column types. Positions count from 1, and 0
 * means not found. The two sets look alike but differ at the edges, so one cannot replace the
 * other without changing results.
 */
#include "engine/runtime/data_types.h"
#include "engine/runtime/sql_string_routines.h"
#include "engine/runtime/text_routines.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace text_routines_test {

using Items = std::vector<std::string>;

TEST(TextRoutines, SplittingKeepsEmptyItemsButNoTrailingOne) {
  struct Case {
    std::string text, separator;
    Items expected;
  } cases[] = {
      {"a;;b", ";", {"a", "", "b"}}, {"a;", ";", {"a"}},         {"", ";", {}},
      {";a", ";", {"", "a"}},        {"a<>b", "<>", {"a", "b"}}, {"abc", ";", {"abc"}},
  };
  for (const Case& c : cases) {
    // The stale entry shows that the call empties the list first; for empty text the result has no
    // items at all.
    Items list = {"stale"};
    SplitString(c.text, c.separator, list);
    EXPECT_EQ(list, c.expected) << c.text;
  }
  std::string text = "key=value=x", part;
  // Only the first separator cuts, and it is dropped from both halves, so the second = stays in
  // the remaining text.
  CutNextPart(text, "=", part);
  EXPECT_EQ(part, "key");
  EXPECT_EQ(text, "value=x");
  // Without a separator the whole text becomes the part and the text is left empty, which lets a
  // caller loop until nothing remains.
  CutNextPart(text, ";", part);
  EXPECT_EQ(part, "value=x");
  EXPECT_EQ(text, "");
}

TEST(TextRoutines, SlicingAndSearching) {
  EXPECT_EQ(PadLeftStr("7", 3, '0'), "007");
  // Padding never cuts: text already longer than the width comes back whole.
  EXPECT_EQ(PadLeftStr("12345", 3, '0'), "12345");
  EXPECT_EQ(PadRightStr("ab", 4, '.'), "ab..");
  EXPECT_EQ(RepeatStr("ab", 3), "ababab");
  EXPECT_EQ(RepeatStr("ab", 0), "");
  EXPECT_EQ(RepeatStr("ab", -2), "");
  EXPECT_EQ(LeftStr("abc", 5), "abc");
  EXPECT_EQ(LeftStr("abc", 2), "ab");
  EXPECT_EQ(RightStr("abc", 5), "abc");
  EXPECT_EQ(RightStr("abc", 2), "bc");
  EXPECT_EQ(MidStr("abcdef", 2, 3), "bcd");
  // The count is limited to what is left from position 5, and a start past the end gives empty
  // text.
  EXPECT_EQ(MidStr("abcdef", 5, 10), "ef");
  EXPECT_EQ(MidStr("abcdef", 9, 1), "");
  EXPECT_EQ(PosStr("b", "abcb"), 2);
  EXPECT_EQ(PosStr("x", "abc"), 0);
  // Empty search text counts as not found.
  EXPECT_EQ(PosStr("", "abc"), 0);
  EXPECT_EQ(LastPosStr("ab", "ababab"), 5);
  // The last match may overlap an earlier one: in aaa the pair aa starts at 1 and at 2, and 2 is
  // the answer.
  EXPECT_EQ(LastPosStr("aa", "aaa"), 2);
  EXPECT_EQ(LastPosStr("x", "abc"), 0);
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(TextRoutines, UndoubleQuotesWalksFromTheEnd) {
  struct Case {
    // The kind is the quote character to collapse; 0 collapses both kinds, but only pairs of the
    // same one.
    char kind;
    std::string text, expected;
  } cases[] = {
      {'\'', "it''s", "it's"},
      {'\'', "''''", "''"},
      {'\'', "'''", "''"},
      {'\'', "say \"\"hi\"\"", "say \"\"hi\"\""},
      {'"', "say \"\"hi\"\"", "say \"hi\""},
      {0, "a''b\"\"c", "a'b\"c"},
      {0, "'\"", "'\""},
      {'\'', "", ""},
  };
  // Three quotes show the pairing: the last two collapse into one and the first stays single,
  // giving two.
  for (const Case& c : cases)
    EXPECT_EQ(UndoubleQuotes(c.kind, c.text), c.expected) << c.text;
}

TEST(TextRoutines, SQLStringLiteralExamples) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", "''"},
      {"abc", "'abc'"},
      {"it's", "'it''s'"},
      {"ab\r\ncd", "'ab'+#13+#10+'cd'"},
      {"ab\r", "'ab'+#13"},
      {"\rab", "''+#13+'ab'"},
      {"\r'", "''+#13+''''"},
      {"a\tb", "'a'+#9+'b'"},
      {"caf\xe9", "'caf\xe9'"},
  };
  // Control characters leave the quotes and become #code terms joined by +. A text that starts
  // with one gets an empty literal in front, so the expression begins with a string, while a text
  // that ends with one gets nothing after it.
  for (const Case& c : cases)
    EXPECT_EQ(SQLStringLiteral(c.text), c.expected);
}

TEST(TextRoutines, PlanAndTypeNames) {
  EXPECT_EQ(OptimizeLevelName(1), "PARTIALLY-OPTIMIZED");
  // A number without a name gives empty text instead of failing.
  EXPECT_EQ(OptimizeLevelName(3), "");
  EXPECT_EQ(JoinTypeName(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinTypeName(-1), "");
  EXPECT_EQ(MergeTypeName(1), "UNION");
  EXPECT_EQ(MergeTypeName(6), "EXCEPT ALL");
  EXPECT_EQ(MergeTypeName(0), "");
  struct Case {
    uint8_t type, subType;
    // String sizes count one more than the declared length, so 41 prints as VARCHAR(40), while
    // byte types print their size unchanged: 16 gives BYTES(16).
    int size, scale;
    std::string expected;
  } cases[] = {
      {dtString, 0, 41, 0, "VARCHAR(40)"},
      {dtString, stFixedChar, 11, 0, "CHAR(10)"},
      {dtString, stWideChar, 5, 0, "WIDECHAR(4)"},
      {dtString, stGuid, 39, 0, "GUID"},
      {dtDate, 0, 4, 0, "DATE"},
      {dtBlob, stMemo, 0, 0, "MEMO"},
      {dtBlob, stGraphic, 0, 0, "GRAPHIC"},
      {dtBlob, 0, 0, 0, "BLOB"},
      {dtBoolean, 0, 2, 0, "BOOLEAN"},
      {dtSmallInt, 0, 2, 0, "SMALLINT"},
      {dtInteger, stAutoInc, 4, 0, "AUTOINC"},
      {dtInteger, 0, 4, 0, "INTEGER"},
      {dtFloat, stMoney, 8, 0, "MONEY"},
      {dtFloat, 0, 8, 0, "FLOAT"},
      {dtBcd, 0, 34, 2, "DECIMAL(0,2)"},
      {dtBytes, 0, 16, 0, "BYTES(16)"},
      {dtTime, 0, 4, 0, "TIME"},
      {dtTimeStamp, 0, 8, 0, "TIMESTAMP"},
      {dtWord, 0, 2, 0, "WORD"},
      {dtVarBytes, 0, 20, 0, "VARBYTES(20)"},
      {dtLargeInt, 0, 8, 0, "LARGEINT"},
      {13, 0, 0, 0, ""},
  };
  // The subtype chooses among names of one type, as with MEMO, GRAPHIC and BLOB; an unknown type
  // such as 13 gives empty text.
  for (const Case& c : cases)
    EXPECT_EQ(DataTypeSQLName(c.type, c.subType, c.size, c.scale), c.expected);
}

TEST(SqlStringRoutines, TrimSliceRepeat) {
  std::string text = "xxabcxx";
  StrTrimLeading(text, 'x');
  EXPECT_EQ(text, "abcxx");
  StrTrimTrailing(text, 'x');
  EXPECT_EQ(text, "abc");
  text = "  a b  ";
  StrTrimBoth(text, ' ');
  EXPECT_EQ(text, "a b");
  text = "xxxx";
  // Text made up of the trimmed character alone has to end up empty without the trim running past
  // either end.
  StrTrimBoth(text, 'x');
  EXPECT_EQ(text, "");

  EXPECT_EQ(StrLeft("abc", 5), "abc");
  EXPECT_EQ(StrLeft("abc", 2), "ab");
  EXPECT_EQ(StrRight("abc", 5), ""); // unlike RightStr
  EXPECT_EQ(StrRight("abc", 3), "abc");
  EXPECT_EQ(StrRight("abc", 2), "bc");
  // A count of 0 still gives the text once, where RepeatStr gives nothing.
  EXPECT_EQ(StrRepeat("ab", 0), "ab");
  EXPECT_EQ(StrRepeat("ab", 3), "ababab");
}

TEST(SqlStringRoutines, SearchAndReplace) {
  struct Case {
    std::string oldText, newText, text;
    int occurs;
    std::string replaced;
  } cases[] = {
      {"aa", "b", "aaaaa", 2, "bba"}, // non-overlapping, left to right
      {"a", "xyz", "banana", 3, "bxyznxyznxyz"},
      {"", "x", "abc", 0, "abc"}, // an empty search text changes nothing
      {"q", "x", "abc", 0, "abc"},
      {"abc", "abc", "abcabc", 2, "abcabc"},
      {"ab", "", "abcab", 2, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrOccurs(c.oldText, c.text), c.occurs);
    // Replaced text is not searched again, so replacing abc with abc ends after its two matches.
    const std::string result = StrReplace(c.oldText, c.newText, c.text);
    EXPECT_EQ(result, c.replaced);
    // The length computed beforehand must equal the real one: aaaaa with two aa turned into b is 5
    // - 2*2 + 2*1 = 3, the size of bba.
    EXPECT_EQ(StrReplacedLength(c.oldText, c.newText, c.text), static_cast<int64_t>(result.size()));
  }
  EXPECT_EQ(StrPosition("na", "banana"), 3);
  EXPECT_EQ(StrPosition("", "banana"), 0);
}

} // namespace text_routines_test
} // namespace qorvan
