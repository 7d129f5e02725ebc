/*
 * Builds small filter expression trees by hand and checks the helpers that classify wildcard
 * patterns, mirror comparisons, chain conditions, swap subtrees and search for kinds of tokens. A
 * tree is held by its root, while raw TExpToken pointers follow single nodes through a change.
 * Results are read back through the child and upper links or as text from ExpTokensAsString. That
 * text carries no parentheses, so where nesting matters the links are checked as well.
 */
#include "engine/expr/filter_tree_tools.h"

#include "engine/expr/exp_tree.h"
#include "tests/engine/expr/typed_tree_fixture.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace filter_tree_tools_test {

using namespace qorvan::test;

TTree Name() {
  return Col("Name", dtString, 21, 1);
}
TTree Amount() {
  return Col("Amount", dtInteger, 4, 2);
}

TEST(FilterTreeTools, PartialMatchPatterns) {
  struct Case {
    const char* Text;
    char Wildcard;
    char Escape;
    bool Expected;
  };
  // A pattern with a closing run of unescaped wildcards and none earlier counts as partial: ab**
  // passes, a*b* does not. In ab\%% the first % is escaped and the second closes the pattern, so
  // it passes, while ab\% ends in a literal %. The row with \% alone is expected to pass.
  const Case cases[] = {
      {"Sm*", '*', 0, true},     {"*", '*', 0, true},         {"**", '*', 0, true},
      {"", '*', 0, false},       {"Smith", '*', 0, false},    {"*ab", '*', 0, false},
      {"*ab*", '*', 0, false},   {"a*b*", '*', 0, false},     {"ab**", '*', 0, true},
      {"ab%", '%', '\\', true},  {"ab\\%", '%', '\\', false}, {"ab\\%%", '%', '\\', true},
      {"\\%", '%', '\\', true},  {"\\%a", '%', '\\', false},  {"a\\%b%", '%', '\\', true},
      {"%ab", '%', '\\', false}, {"%%", '%', '\\', true},     {"ab%", '*', 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPartialMatchPattern(c.Text, c.Wildcard, c.Escape), c.Expected) << c.Text;
}

TEST(FilterTreeTools, ReverseKeepsMeaning) {
  const std::pair<TExpOperator, TExpOperator> cases[] = {
      {eoGT, eoLT}, {eoLT, eoGT}, {eoGE, eoLE}, {eoLE, eoGE}, {eoEQ, eoEQ}, {eoNE, eoNE}, {eoADD, eoADD}};
  for (auto [op, mirrored] : cases) {
    // With eoGT, 5 > Amount must become Amount < 5. For eoADD the operator stays and just the
    // operands change places.
    TTree tree = Bin(op, Int(5), Amount());
    ReverseCompareExpToken(*tree);
    EXPECT_EQ(tree->TokenOperator, mirrored);
    EXPECT_EQ(tree->LeftExpToken()->FieldName, "Amount");
    EXPECT_EQ(tree->LeftExpToken()->UpperExpToken(), tree.get());
    EXPECT_EQ(tree->RightExpToken()->TokenLiteral, "5");
  }
}

TEST(FilterTreeTools, AndChainsNestToTheLeft) {
  TTree chain;
  // With an empty chain the condition itself becomes the root; an AND token appears from the
  // second call on, giving ((1 AND 2) AND 3) after the third.
  AndExpTokens(chain, Bin(eoEQ, Amount(), Int(1)));
  EXPECT_EQ(ExpTokensAsString(chain.get()), "Amount = 1");
  AndExpTokens(chain, Bin(eoEQ, Amount(), Int(2)));
  AndExpTokens(chain, Bin(eoEQ, Amount(), Int(3)));
  ASSERT_EQ(chain->TokenOperator, eoAND);
  EXPECT_EQ(chain->TokenLiteral, "AND");
  EXPECT_EQ(chain->DataType, dtBoolean);
  EXPECT_EQ(chain->LeftExpToken()->TokenOperator, eoAND);
  EXPECT_EQ(ExpTokensAsString(chain->RightExpToken()), "Amount = 3");
  EXPECT_EQ(ExpTokensAsString(chain->LeftExpToken()->LeftExpToken()), "Amount = 1");
}

TEST(FilterTreeTools, ExchangeMovesSubtreesBetweenBranches) {
  // (Amount = 1) AND ((Name = 'x') OR (Amount > 2))
  TTree tree = Bin(eoAND, Bin(eoEQ, Amount(), Int(1)),
                   Bin(eoOR, Bin(eoEQ, Name(), Text("x")), Bin(eoGT, Amount(), Int(2))));
  // Taken before the exchange, these pointers still name the same nodes afterwards, because
  // subtrees are relinked, not copied.
  TExpToken* shallow = tree->LeftExpToken();
  TExpToken* deep = tree->RightExpToken()->RightExpToken();
  TExpToken* orNode = tree->RightExpToken();
  ASSERT_TRUE(ExchangeExpTokens(*shallow, *deep));
  EXPECT_EQ(tree->LeftExpToken(), deep);
  EXPECT_EQ(deep->UpperExpToken(), tree.get());
  EXPECT_EQ(orNode->RightExpToken(), shallow);
  EXPECT_EQ(shallow->UpperExpToken(), orNode);
  EXPECT_EQ(ExpTokensAsString(tree.get()), "Amount > 2 AND Name = 'x' OR Amount = 1");

  // Refused: a sub-tree and its own descendant, two operands of one token, a root.
  EXPECT_FALSE(ExchangeExpTokens(*orNode, *orNode->LeftExpToken()->LeftExpToken()));
  EXPECT_FALSE(ExchangeExpTokens(*orNode->LeftExpToken(), *orNode->RightExpToken()));
  EXPECT_FALSE(ExchangeExpTokens(*tree, *deep));
  // A refused exchange must leave the tree as the successful one left it.
  EXPECT_EQ(ExpTokensAsString(tree.get()), "Amount > 2 AND Name = 'x' OR Amount = 1");
}

TEST(FilterTreeTools, ContainTests) {
  auto sum = [] { return Func(eoSUM, dtInteger, 4, Amount()); };
  auto compareOfSum = [&] {
    TTree t = Bin(eoEQ, sum(), Int(1));
    // Marked etCOMPARE, the tree is expected to report no aggregate although SUM is still below;
    // the SUM(field) > 1 row, without this mark, reports one.
    t->TokenType = etCOMPARE;
    return t;
  };
  struct Case {
    const char* What;
    TTree Tree;
    bool Not, Field, NonAggregateField, Constant, TextSearch, Aggregate;
  };
  // A null tree answers false to all six searches. In the minus row the constant is found but the
  // NOT beneath the minus is not, so the two searches descend differently. A field inside SUM or
  // LIST is a field, but not a non-aggregate one.
  Case cases[] = {
      {"none", nullptr, false, false, false, false, false, false},
      {"constant", Int(1), false, false, false, true, false, false},
      {"NOT field", Un(eoNOT, Bin(eoEQ, Amount(), Int(1))), true, true, true, true, false, false},
      {"minus over NOT", Un(eoMINUS, Un(eoNOT, Bool(true))), false, false, false, true, false, false},
      {"IN", Ext(eoIN, Name(), Text("a"), Text("b")), false, true, true, true, false, false},
      {"SUM(field) > 1", Bin(eoGT, sum(), Int(1)), false, true, false, true, false, true},
      {"aggregate under compare", compareOfSum(), false, true, false, true, false, false},
      {"TEXTSEARCH", Func(eoTEXTSEARCH, dtBoolean, 2, Text("w"), Name()), false, true, true, true, true,
       false},
      {"LIST in function", Func(eoUPPER, dtString, 21, Func(eoLIST, dtString, 21, Name())), false, true,
       false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(ExpTokensContainNot(c.Tree.get()), c.Not);
    EXPECT_EQ(ExpTokensContainField(c.Tree.get()), c.Field);
    EXPECT_EQ(ExpTokensContainNonAggregateField(c.Tree.get()), c.NonAggregateField);
    EXPECT_EQ(ExpTokensContainConstant(c.Tree.get()), c.Constant);
    EXPECT_EQ(ExpTokensContainTextSearch(c.Tree.get()), c.TextSearch);
    EXPECT_EQ(ExpTokensContainAggregate(c.Tree.get()), c.Aggregate);
  }
}

} // namespace filter_tree_tools_test
} // namespace qorvan
