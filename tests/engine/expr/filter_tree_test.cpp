/*
 * Builds condition trees by hand, turns them into filter trees and checks the result in two ways.
 * The rewrite and folding tests print the filter tree with Describe and compare the text, after
 * which the source tree must be unchanged. The last test evaluates the condition and its filter
 * over the same fixed rows, with ReadField filling the column tokens, and compares the rows that
 * pass. Constant evaluation is also tested alone, because it converts values that the filter
 * builder leaves as they were.
 */
#include "engine/expr/filter_tree.h"

#include "engine/expr/constant_folding.h"

#include "engine/expr/exp_tree.h"
#include "tests/engine/expr/typed_tree_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace qorvan {
namespace filter_tree_test {

using namespace qorvan::test;

// The last argument is the field number that ReadField switches on, so the numbers of these four
// columns must match its cases.
TTree Name() {
  return Col("Name", dtString, 21, 1);
}
TTree Amount() {
  return Col("Amount", dtInteger, 4, 2);
}
TTree Small() {
  return Col("Small", dtSmallInt, 2, 3);
}
TTree Count() {
  return Col("Count", dtWord, 2, 4);
}

// T has to match the token's data type, since nothing here checks the size.
template <typename T> T Read(const TExpToken& t) {
  T v;
  std::memcpy(&v, t.Value(), sizeof v);
  return v;
}

// The letter after a number makes its type visible. 100 prints as 100s for a SmallInt and as 100i
// for an Integer, so a test sees a conversion that leaves the value the same.
std::string ConstText(const TExpToken& t) {
  std::string text;
  // Tested first so that the value bytes of a NULL are not read. Its type number is printed
  // instead.
  if (t.IsNull) {
    text = "NULL:" + std::to_string(t.DataType);
  } else {
    char buffer[64];
    switch (t.DataType) {
    case dtString:
      text = "'" + std::string(reinterpret_cast<const char*>(t.Value())) + "'";
      break;
    case dtBoolean:
      text = Read<uint16_t>(t) ? "TRUE" : "FALSE";
      break;
    case dtSmallInt:
      text = std::to_string(Read<int16_t>(t)) + "s";
      break;
    case dtWord:
      text = std::to_string(Read<uint16_t>(t)) + "w";
      break;
    case dtInteger:
      text = std::to_string(Read<int32_t>(t)) + "i";
      break;
    case dtLargeInt:
      text = std::to_string(Read<int64_t>(t)) + "l";
      break;
    case dtFloat:
      std::snprintf(buffer, sizeof buffer, "%gf", Read<double>(t));
      text = buffer;
      break;
    default:
      text = "?" + std::to_string(t.DataType);
    }
  }
  return t.InvalidValue ? text + "!" : text;
}

std::string Flags(const TExpToken& t) {
  std::string flags = t.CaseInsensitive ? "~" : "";
  if (t.PartialLength != 0)
    flags += "#" + std::to_string(t.PartialLength);
  return flags;
}

// The filter tree in a compact form: (a op b) binary, {a op b} filter comparison, ~ case-insensitive,
// #n partial length, constants with a type letter, ! for InvalidValue.
std::string Describe(const TExpToken* t) {
  if (t == nullptr)
    return "nil";
  switch (t->TokenType) {
  case etFIELD:
    return t->FieldName;
  case etCONST:
    return ConstText(*t);
  case etUNARY:
    return std::string(Literal(t->TokenOperator)) + "(" + Describe(t->LeftExpToken()) + ")";
  case etBINARY:
  case etCOMPARE: {
    // The brackets are the only difference between the two kinds in the output. They show whether
    // a binary token became a filter comparison.
    const char* open = t->TokenType == etBINARY ? "(" : "{";
    const char* close = t->TokenType == etBINARY ? ")" : "}";
    return open + Describe(t->LeftExpToken()) + " " + Literal(t->TokenOperator) + Flags(*t) + " " +
           Describe(t->RightExpToken()) + close;
  }
  default: {
    // Tokens of the remaining kinds print as calls, so LIKE, IN and functions such as UPPER share
    // this form.
    std::string text = std::string(Literal(t->TokenOperator)) + Flags(*t) + "(";
    for (int i = 0; i < t->ArgumentCount(); ++i)
      text += (i ? "," : "") + Describe(t->GetArgumentExpToken(i));
    return text + ")";
  }
  }
}

// The first flag makes text comparisons ignore case. The second stops a trailing * from being read
// as a prefix match, but LIKE prefixes are rewritten with it on or off.
constexpr TFilterBuildOptions kCursor{false, false};
constexpr TFilterBuildOptions kSql{false, true};
constexpr TFilterBuildOptions kCursorNoPartial{false, true};
constexpr TFilterBuildOptions kCursorCaseless{true, false};

TTree Esc() {
  return Text("\\");
}

struct TRewriteCase {
  const char* What;
  TTree Tree;
  TFilterBuildOptions Options;
  const char* Expected;
};

void CheckRewrites(std::vector<TRewriteCase>& cases) {
  for (TRewriteCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Copied before the build, so that the last check can show that the build did not alter the
    // condition.
    std::unique_ptr<TExpToken> before = CopyExpTokens(c.Tree.get());
    // No field reader is passed, so the rewrites have to work without column values.
    TTree filter = BuildFilterExpTokens(*c.Tree, nullptr, nullptr, 0, c.Options);
    EXPECT_EQ(Describe(filter.get()), c.Expected);
    EXPECT_TRUE(CompareExpTokens(before.get(), c.Tree.get())) << "input changed";
  }
}

TEST(FilterTree, PartialMatchAndCaseRewrites) {
  std::vector<TRewriteCase> cases;
  auto add = [&](const char* what, TTree tree, TFilterBuildOptions options, const char* expected) {
    cases.push_back({what, std::move(tree), options, expected});
  };
  // The trailing star is cut off and only the rest is compared: "Sm*" leaves 'Sm' with a partial
  // length of 2. A run of stars is cut as a whole.
  add("prefix", Bin(eoEQ, Name(), Text("Sm*")), kCursor, "{Name =#2 'Sm'}");
  add("prefix <>", Bin(eoNE, Name(), Text("Sm**")), kCursor, "{Name <>#2 'Sm'}");
  add("no partial compare", Bin(eoEQ, Name(), Text("Sm*")), kCursorNoPartial, "{Name = 'Sm*'}");
  // Nothing is left to compare once the star is gone, so the column drops out and a constant
  // condition takes its place.
  add("star only", Bin(eoEQ, Name(), Text("*")), kCursor, "(TRUE = TRUE)");
  add("stars only <>", Bin(eoNE, Name(), Text("**")), kCursor, "(TRUE <> TRUE)");
  add("star inside", Bin(eoEQ, Name(), Text("S*m")), kCursor, "(Name = 'S*m')");
  add("greater keeps star", Bin(eoGT, Name(), Text("Sm*")), kCursor, "(Name > 'Sm*')");
  add("caseless option", Bin(eoEQ, Name(), Text("smith")), kCursorCaseless, "{Name =~ 'smith'}");
  add("caseless prefix", Bin(eoEQ, Name(), Text("sm*")), kCursorCaseless, "{Name =~#2 'sm'}");
  add("field on both sides", Bin(eoEQ, Name(), Col("Other", dtString, 21, 5)), kCursor, "(Name = Other)");
  add("LIKE prefix", Ext(eoLIKE, Name(), Text("ab%")), kSql, "{Name =#2 'ab'}");
  add("NOT LIKE prefix", Ext(eoNOTLIKE, Name(), Text("ab%%")), kSql, "{Name <>#2 'ab'}");
  add("LIKE underscore", Ext(eoLIKE, Name(), Text("a_b%")), kSql, "LIKE(Name,'a_b%')");
  add("LIKE leading", Ext(eoLIKE, Name(), Text("%ab")), kSql, "LIKE(Name,'%ab')");
  add("LIKE no wildcard", Ext(eoLIKE, Name(), Text("ab")), kSql, "LIKE(Name,'ab')");
  // The escape decides what the last % means. In ab\% it is a literal, so there is no wildcard and
  // LIKE stays. In ab\%% the first % is literal and the second a wildcard, which gives the prefix
  // ab% of length 3. In a\%b% more prefix text follows the escaped character, and LIKE stays.
  add("LIKE escaped end", Ext(eoLIKE, Name(), Text("ab\\%"), Esc()), kSql, "LIKE(Name,'ab\\%','\\')");
  add("LIKE escaped then run", Ext(eoLIKE, Name(), Text("ab\\%%"), Esc()), kSql, "{Name =#3 'ab%'}");
  add("LIKE escape inside prefix", Ext(eoLIKE, Name(), Text("a\\%b%"), Esc()), kSql,
      "LIKE(Name,'a\\%b%','\\')");
  add("LIKE all wildcards", Ext(eoLIKE, Name(), Text("%")), kSql, "(TRUE = TRUE)");
  add("NOT LIKE all wildcards", Ext(eoNOTLIKE, Name(), Text("%%")), kSql, "(TRUE <> TRUE)");
  // The same case function on both sides sets the case-insensitive flag, and the calls stay in the
  // tree. UPPER against LOWER gets no flag.
  add("UPPER pair", Bin(eoEQ, Case(eoUPPER, Name()), Case(eoUPPER, Col("Other", dtString, 21, 5))), kSql,
      "(UPPER(Name) =~ UPPER(Other))");
  add("UPPER against LOWER", Bin(eoEQ, Case(eoUPPER, Name()), Case(eoLOWER, Col("Other", dtString, 21, 5))),
      kSql, "(UPPER(Name) = LOWER(Other))");
  add("LIKE UPPER pair", Ext(eoLIKE, Case(eoLOWER, Name()), Case(eoLOWER, Col("P", dtString, 21, 5))), kSql,
      "LIKE~(LOWER(Name),LOWER(P))");
  add("IN all UPPER",
      Ext(eoIN, Case(eoUPPER, Name()), Case(eoUPPER, Col("A", dtString, 21, 5)),
          Case(eoUPPER, Col("B", dtString, 21, 6))),
      kSql, "IN~(UPPER(Name),UPPER(A),UPPER(B))");
  // The flag belongs to the whole IN token, so one member without UPPER keeps it off.
  add("IN one plain", Ext(eoIN, Case(eoUPPER, Name()), Case(eoUPPER, Col("A", dtString, 21, 5)), Text("x")),
      kSql, "IN(UPPER(Name),UPPER(A),'x')");
  add("AND of both", Bin(eoAND, Bin(eoEQ, Name(), Text("a*")), Ext(eoLIKE, Name(), Text("b%"))), kCursor,
      "({Name =#1 'a'} AND {Name =#1 'b'})");
  CheckRewrites(cases);
}

TEST(FilterTree, FoldsFieldFreeParts) {
  std::vector<TRewriteCase> cases;
  auto add = [&](const char* what, TTree tree, const char* expected) {
    cases.push_back({what, std::move(tree), kSql, expected});
  };
  // 1 = 2 is false and NOT turns it round, so the whole tree shrinks to one constant.
  add("field-free root", Un(eoNOT, Bin(eoEQ, Int(1), Int(2))), "TRUE");
  add("field-free unary subject", Ext(eoIN, Un(eoMINUS, Int(2)), Int(2)), "IN(-2i,2i)");
  add("arithmetic beside a field", Bin(eoGT, Bin(eoADD, Amount(), Int(1)), Bin(eoMUL, Int(2), Int(3))),
      "((Amount + 1i) > 6i)");
  add("takes the column's type", Bin(eoGT, Small(), Int(100)), "(Small > 100s)");
  add("exact float takes it too", Bin(eoEQ, Amount(), Float(7.0)), "(Amount = 7i)");
  // 70000 is above the SmallInt limit of 32767. It stays an Integer and is only marked, because a
  // clamped value could change which rows pass.
  add("clamped stays unfolded", Bin(eoGT, Small(), Int(70000)), "(Small > 70000i!)");
  // Cut to 2, the constant would match rows whose Amount is 2, so it stays a Float.
  add("cut fraction stays unfolded", Bin(eoEQ, Amount(), Float(2.9)), "(Amount = 2.9f!)");
  // Each member is judged alone: -1 does not fit a Word and keeps its type, while 5 becomes a
  // Word.
  add("IN members one by one", Ext(eoIN, Count(), Int(-1), Int(5)), "IN(Count,-1i!,5w)");
  add("BETWEEN bounds", Ext(eoBETWEEN, Small(), Int(-40000), Int(7)), "BETWEEN(Small,-40000i!,7s)");
  add("NULL takes the type", Bin(eoEQ, Small(), NullOf(dtInteger, 4)), "(Small = NULL:5)");
  add("text never converted", Bin(eoEQ, Col("Day", dtDate, 4, 6), Text("2024-01-01")),
      "(Day = '2024-01-01')");
  // On the left the constant keeps its own type, although 5 would fit a SmallInt.
  add("constant on the left", Bin(eoLT, Int(5), Small()), "(5i < Small)");
  CheckRewrites(cases);
}

// Called directly, the evaluation does convert and clamp: 70000 for a SmallInt partner becomes
// 32767 with the mark. A fraction is cut without a mark, so 2.9 gives a plain 2 and -0.5 for a
// Word gives 0.
TEST(FilterTree, ConstantEvaluationClampsAndFlags) {
  struct Case {
    TTree Partner;
    TTree Expression;
    const char* Expected;
  };
  Case cases[] = {
      {Small(), Int(70000), "32767s!"},
      {Small(), Un(eoMINUS, Int(70000)), "-32768s!"},
      {Count(), Int(-1), "0w!"},
      {Count(), Int(70000), "65535w!"},
      {Count(), Float(-0.5), "0w"},
      {Amount(), Float(2.9), "2i"},
      {Amount(), Float(-2.9), "-2i"},
      {Col("Day", dtDate, 4, 6), Text("2024-01-01"), "'2024-01-01'"},
      {Amount(), NullOf(dtFloat, 8), "NULL:6"},
  };
  for (Case& c : cases) {
    TTree constant = EvaluateConstantExpToken(*c.Partner, *c.Expression, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(constant->TokenType, etCONST);
    EXPECT_EQ(Describe(constant.get()), c.Expected);
  }
  // A value that already has the partner's type keeps its own size and decimals.
  TTree bcd = Num<int64_t>(0, dtBcd);
  bcd->SetDataSize(kBcdValueSize);
  bcd->DataDecimals = 2;
  TTree partner = Col("Price", dtBcd, kBcdValueSize, 7);
  partner->DataDecimals = 4;
  TTree constant = EvaluateConstantExpToken(*partner, *bcd, nullptr, nullptr, nullptr, 0);
  // Taking over the partner's decimals would make this 4.
  EXPECT_EQ(constant->DataDecimals, 2);
}

// Rows for comparing a filter tree with the plain condition.
struct TRow {
  const char* Name; // nullptr: NULL
  int32_t Amount;
  int16_t Small;
  uint16_t Count;
};

// The values sit where a clamped or cut constant would show: 32767 and -32768 for Small, 0 and
// 65535 for Count, 2 and 3 around 2.9 for Amount. PassingRows prints each index without a
// separator, so more than ten rows would make its text ambiguous.
const TRow kRows[] = {
    {"Smith", 2, 32767, 0}, {"smyth", 3, -32768, 65535}, {"Sm", 0, 0, 1},       {"Jones", -2, 100, 7},
    {nullptr, 2, 1, 0},     {"Sm%x", 5, -1, 2},          {"", 1, 32766, 65534},
};

// The record pointer is really a TRow, and the field number picks the member to copy into the
// token.
void ReadField(TExpObject*, const uint8_t* record, TExpToken& field) {
  const TRow& row = *reinterpret_cast<const TRow*>(record);
  // The same field token serves each row in turn, so the NULL of row 4 would otherwise carry over
  // to row 5.
  field.IsNull = false;
  switch (field.FieldNumber) {
  case 1:
    field.IsNull = row.Name == nullptr;
    // The size comes first so that the buffer has its 21 bytes before it is cleared. Clearing
    // removes the tail of a longer name from an earlier row.
    field.SetDataSize(21);
    std::memset(field.Value(), 0, 21);
    if (row.Name)
      std::strcpy(reinterpret_cast<char*>(field.Value()), row.Name);
    break;
  case 2:
    std::memcpy(field.Value(), &row.Amount, sizeof row.Amount);
    break;
  case 3:
    std::memcpy(field.Value(), &row.Small, sizeof row.Small);
    break;
  case 4:
    std::memcpy(field.Value(), &row.Count, sizeof row.Count);
    break;
  }
}

std::string PassingRows(TExpToken& tree) {
  std::string rows;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // The result lands in the root token, so it has to be read before the next row is evaluated.
    EvaluateExpTokens(tree, reinterpret_cast<const uint8_t*>(&kRows[i]), nullptr, ReadField, 0);
    if (Read<uint16_t>(tree) != 0)
      rows += std::to_string(i);
  }
  return rows;
}

// The plain condition is the reference, so no expected rows are written down for these cases.
// "Small < 70000" passes row 0 with 32767, which a clamped 32767 would drop. "Count <> -1" passes
// rows 0 and 4 with Count 0, which a clamped 0 would drop.
TEST(FilterTree, PassesTheSameRowsAsThePlainCondition) {
  TTree conditions[] = {
      Bin(eoLT, Small(), Int(70000)),
      Bin(eoNE, Small(), Int(70000)),
      Bin(eoGE, Small(), Un(eoMINUS, Int(40000))),
      Bin(eoEQ, Amount(), Float(2.9)),
      Bin(eoGE, Amount(), Float(2.9)),
      Bin(eoLT, Amount(), Float(-1.5)),
      Bin(eoNE, Count(), Int(-1)),
      Ext(eoIN, Count(), Int(-1), Int(65535), Int(70000)),
      Ext(eoNOTIN, Small(), Int(100), Int(32768)),
      Ext(eoBETWEEN, Small(), Int(-40000), Float(0.5)),
      Ext(eoLIKE, Name(), Text("Sm%")),
      Ext(eoNOTLIKE, Name(), Text("Sm%")),
      Ext(eoLIKE, Name(), Text("Sm\%%"), Esc()),
      Bin(eoEQ, Case(eoUPPER, Name()), Case(eoUPPER, Text("smith"))),
      Un(eoNOT, Bin(eoGT, Amount(), Bin(eoADD, Int(1), Int(1)))),
      Bin(eoAND, Bin(eoGT, Amount(), Float(0.5)), Ext(eoLIKE, Name(), Text("S%"))),
      Bin(eoOR, Un(eoNOT, Bin(eoEQ, Int(1), Int(1))), Bin(eoLE, Count(), Float(1.5))),
  };
  for (TTree& condition : conditions) {
    SCOPED_TRACE(Describe(condition.get()));
    TTree filter = BuildFilterExpTokens(*condition, nullptr, ReadField, 0, kSql);
    ASSERT_TRUE(filter);
    // For LIKE 'Sm%' both sides should give "025", the rows Smith, Sm and Sm%x. The lower-case
    // smyth in row 1 does not match.
    EXPECT_EQ(PassingRows(*filter), PassingRows(*condition)) << Describe(filter.get());
  }
  // A pattern of nothing but % is the comparison of two TRUE constants: the filter keeps every row,
  // the one whose name is NULL too, where LIKE itself never matches a NULL.
  TTree all = Ext(eoLIKE, Name(), Text("%"));
  TTree none = Ext(eoNOTLIKE, Name(), Text("%"));
  EXPECT_EQ(PassingRows(*BuildFilterExpTokens(*all, nullptr, ReadField, 0, kSql)), "0123456");
  // TRUE <> TRUE is false for each row, so no index is added.
  EXPECT_EQ(PassingRows(*BuildFilterExpTokens(*none, nullptr, ReadField, 0, kSql)), "");
}

} // namespace filter_tree_test
} // namespace qorvan
