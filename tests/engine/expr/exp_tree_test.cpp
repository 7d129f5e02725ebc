/*
 * Checks the functions that work on whole expression trees: printing, deep copy, comparison,
 * searches, token tests and release. Small helpers build the trees by hand, without the parser, so
 * a failure points at the tree functions. A token holds children in two ways, as left and right
 * operands or as an argument list, and the tests use both because a tree walk has to follow each
 * of them. Ownership moves upward as a tree is built: a helper takes its children by value and the
 * new parent keeps them.
 */
#include "engine/expr/exp_tree.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace qorvan {
namespace exp_tree_test {

using Ptr = std::unique_ptr<TExpToken>;

// Any type other than etFIELD gets eoCONST, so this suits only fields and constants. FieldName is
// filled for fields alone, since the searches below are checked through it.
Ptr Leaf(TExpTokenType type, const std::string& literal, int line = 1, int column = 1) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = type == etFIELD ? eoFIELD : eoCONST;
  token->TokenLiteral = literal;
  if (type == etFIELD)
    token->FieldName = literal;
  token->Line = line;
  token->Column = column;
  return token;
}
Ptr Field(const std::string& name, int line = 1, int column = 1) {
  return Leaf(etFIELD, name, line, column);
}
Ptr Const(const std::string& literal) {
  return Leaf(etCONST, literal);
}

// For unary operators right stays null. Line and Column keep their default of 0, which matters to
// the tests that compare positions.
Ptr Node(TExpTokenType type, TExpOperator op, const std::string& literal, Ptr left, Ptr right = nullptr) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  token->SetLeftExpToken(std::move(left));
  token->SetRightExpToken(std::move(right));
  return token;
}

// Adds the arguments from left to right, so the first one passed gets index 0. For IN, LIKE and
// BETWEEN that is the tested operand. With no arguments the list stays empty, as for PI.
template <typename... T>
Ptr Args(TExpTokenType type, TExpOperator op, const std::string& literal, T... args) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  (token->AddArgumentExpToken(std::move(args)), ...);
  return token;
}

TEST(ExpTree, TextForms) {
  struct Case {
    Ptr tree;
    const char* text;
  };
  // Built ahead of the table because its type and size must be set after construction. The size
  // counts the terminator, so 21 prints as VARCHAR(20).
  Ptr cast = Args(etFUNC, eoCAST, "CAST", Field("x"));
  cast->DataType = 1;
  cast->SetDataSize(21);
  // A plain array, because each case owns a move-only tree and a vector's initializer list would
  // have to copy it. Separators differ by form: IN lists use " , " while function arguments use
  // ",". In the ALLTRIM case the constant is itself a space, hence the two spaces after BOTH.
  Case cases[] = {
      {nullptr, ""},
      {Node(etBINARY, eoEQ, "=", Field("a"), Const("5")), "a = 5"},
      {Node(etUNARY, eoNOT, "NOT", Field("a")), "NOT a"},
      {Node(etUNARY, eoMINUS, "-x", Field("x")), "-x"},
      {Args(etEXTBINARY, eoIN, "IN", Field("x"), Const("1"), Const("2"), Const("3")), "x IN (1 , 2 , 3)"},
      {Args(etEXTBINARY, eoNOTIN, "NOT IN", Field("x"), Const("1")), "x NOT IN (1)"},
      {Args(etEXTBINARY, eoBETWEEN, "BETWEEN", Field("x"), Const("1"), Const("9")), "x BETWEEN 1 AND 9"},
      {Args(etEXTBINARY, eoLIKE, "LIKE", Field("x"), Const("'a%'"), Const("'\\'")), "x LIKE 'a%' '\\'"},
      {Args(etEXTBINARY, eoSUBIN, "IN", Field("x"), Field("SELECT a FROM t")), "x IN SELECT a FROM t"},
      {Args(etFUNC, eoCOUNT, "COUNT", Field("*")), "COUNT(*)"},
      {std::move(cast), "CAST(x,VARCHAR(20))"},
      {Args(etFUNC, eoEXTRACTYEAR, "EXTRACT", Field("d")), "EXTRACT(YEAR,d)"},
      {Args(etFUNC, eoEXTRACTMSECOND, "EXTRACT", Field("d")), "EXTRACT(MSECOND,d)"},
      {Args(etFUNC, eoTRIMLEADING, "TRIM", Const("'x'"), Field("s")), "TRIM(LEADING 'x',s)"},
      {Args(etFUNC, eoTRIMBOTH, "ALLTRIM", Const(" "), Field("s")), "ALLTRIM(BOTH  ,s)"},
      {Args(etFUNC, eoSUBSTRING, "SUBSTRING", Field("s"), Const("1"), Const("2")), "SUBSTRING(s,1,2)"},
      {Args(etFUNC, eoPI, "PI"), "PI()"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpTokensAsString(c.tree.get()), c.text);
}

// Mixes operand links (AND, =) with argument lists (UPPER, IN), so that copying or comparing has
// to walk both kinds of children, also one below the other.
Ptr SampleTree() {
  // UPPER(Name) = 'X' AND Qtd IN (1, 2)
  return Node(etBINARY, eoAND, "AND",
              Node(etBINARY, eoEQ, "=", Args(etFUNC, eoUPPER, "UPPER", Field("Name")), Const("'X'")),
              Args(etEXTBINARY, eoIN, "IN", Field("Qtd"), Const("1"), Const("2")));
}

TEST(ExpTree, CopyIsADeepEqualTreeWithItsOwnParentLinks) {
  Ptr tree = SampleTree();
  // Gives the source a position, so the 0 expected in the copy shows that positions are left
  // behind and not merely unset.
  tree->LeftExpToken()->RightExpToken()->Line = 7;
  Ptr copy = CopyExpTokens(tree.get());
  EXPECT_TRUE(CompareExpTokens(tree.get(), copy.get()));
  EXPECT_EQ(ExpTokensAsString(copy.get()), ExpTokensAsString(tree.get()));
  EXPECT_NE(copy->LeftExpToken(), tree->LeftExpToken());
  EXPECT_EQ(copy->LeftExpToken()->UpperExpToken(), copy.get());
  EXPECT_EQ(copy->UpperExpToken(), nullptr);
  EXPECT_EQ(copy->LeftExpToken()->RightExpToken()->Line, 0);
  EXPECT_EQ(CopyExpTokens(nullptr), nullptr);
  EXPECT_TRUE(CompareExpTokens(nullptr, nullptr));
  EXPECT_FALSE(CompareExpTokens(tree.get(), nullptr));
}

TEST(ExpTree, CompareSeesAnyDifference) {
  Ptr tree = SampleTree();
  {
    Ptr copy = CopyExpTokens(tree.get());
    // Changes the operator of the constant 2 alone; its type and literal still match, so the
    // comparison must look at the operator as well.
    copy->RightExpToken()->GetArgumentExpToken(2)->TokenOperator = eoFIELD;
    EXPECT_FALSE(CompareExpTokens(tree.get(), copy.get()));
  }
  {
    Ptr copy = CopyExpTokens(tree.get());
    copy->RightExpToken()->AddArgumentExpToken(Const("3"));
    EXPECT_FALSE(CompareExpTokens(tree.get(), copy.get()));
  }
  {
    Ptr copy = CopyExpTokens(tree.get());
    // The released operand 'X' is destroyed at once because the result is not kept, leaving = with
    // a left side only.
    copy->LeftExpToken()->ReleaseRightExpToken();
    EXPECT_FALSE(CompareExpTokens(tree.get(), copy.get()));
  }
  // An argument present in one tree and empty in the other, at every position.
  Ptr list = Args(etEXTBINARY, eoIN, "IN", Field("x"), Const("1"), Const("2"));
  // A released slot remains as a null entry, so both lists still have 3 entries and the count
  // cannot reveal the difference. Both directions are tried because the null may be on either
  // side; two nulls at the same index must compare equal.
  for (int i = 0; i < 3; ++i) {
    Ptr copy = CopyExpTokens(list.get());
    copy->ReleaseArgumentExpToken(i);
    EXPECT_FALSE(CompareExpTokens(list.get(), copy.get())) << i;
    EXPECT_FALSE(CompareExpTokens(copy.get(), list.get())) << i;
    Ptr copy2 = CopyExpTokens(copy.get());
    EXPECT_TRUE(CompareExpTokens(copy.get(), copy2.get())) << i;
  }
}

TEST(ExpTree, FindFieldWalksOperandsThenArguments) {
  // The left operand UPPER has no operands of its own, so the field is reached only through its
  // argument list.
  Ptr tree = Node(etBINARY, eoEQ, "=", Args(etFUNC, eoUPPER, "UPPER", Field("Name")), Const("'X'"));
  TExpToken* found = FindFieldExpToken(tree.get());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FieldName, "Name");
  Ptr sum = Node(etBINARY, eoADD, "+", Const("1"), Const("2"));
  EXPECT_EQ(FindFieldExpToken(sum.get()), nullptr);
  // The left side is a constant, so the search must go on to the right and down into the unary
  // operand.
  Ptr right = Node(etBINARY, eoADD, "+", Const("1"), Node(etUNARY, eoMINUS, "-b", Field("b")));
  EXPECT_EQ(FindFieldExpToken(right.get())->FieldName, "b");
}

TEST(ExpTree, FindLastTakesTheOperandWrittenLast) {
  Ptr sameLine = Node(etBINARY, eoADD, "+", Field("a", 1, 1), Field("b", 1, 5));
  EXPECT_EQ(FindLastExpToken(sameLine.get())->FieldName, "b");
  Ptr earlierRight = Node(etBINARY, eoADD, "+", Field("a", 3, 1), Field("b", 2, 9));
  EXPECT_EQ(FindLastExpToken(earlierRight.get())->FieldName, "a");
  // The operators carry no position (0, 0), so the answer has to come from the leaves: c at column
  // 10 comes after a at column 5.
  Ptr nested =
      Node(etUNARY, eoNOT, "NOT",
           Node(etBINARY, eoEQ, "=", Field("a", 1, 5), Node(etUNARY, eoMINUS, "-c", Field("c", 1, 10))));
  EXPECT_EQ(FindLastExpToken(nested.get())->FieldName, "c");
  Ptr func = Args(etFUNC, eoUPPER, "UPPER", Field("z", 9, 9));
  EXPECT_EQ(FindLastExpToken(func.get()), func.get());
}

TEST(ExpTree, TokenTests) {
  Ptr upper = Args(etFUNC, eoUPPER, "UPPER", Field("Name"));
  Ptr lowerOfConst = Args(etFUNC, eoLOWER, "LOWER", Const("'a'"));
  // A case conversion of a field needs exactly one argument; two fields do not qualify.
  Ptr upperTwo = Args(etFUNC, eoUPPER, "UPPER", Field("a"), Field("b"));
  Ptr search = Args(etFUNC, eoTEXTSEARCH, "TEXTSEARCH", Const("'a'"), Field("Memo"));
  EXPECT_TRUE(IsCaseConversionExpToken(upper.get()));
  EXPECT_TRUE(IsCaseConversionExpToken(lowerOfConst.get()));
  EXPECT_FALSE(IsCaseConversionExpToken(search.get()));
  EXPECT_TRUE(IsCaseConversionOfFieldExpToken(upper.get()));
  EXPECT_FALSE(IsCaseConversionOfFieldExpToken(lowerOfConst.get()));
  EXPECT_FALSE(IsCaseConversionOfFieldExpToken(upperTwo.get()));
  EXPECT_TRUE(IsTextSearchExpToken(search.get()));
  EXPECT_FALSE(IsTextSearchExpToken(upper.get()));
}

TEST(ExpTree, FreeClearsTheReferenceAndToleratesRepeats) {
  Ptr tree = SampleTree();
  FreeExpTokens(tree);
  EXPECT_EQ(tree, nullptr);
  // The first call set the caller's pointer to null, so this repeat runs on an empty tree.
  FreeExpTokens(tree);
  EXPECT_EQ(tree, nullptr);
}

} // namespace exp_tree_test
} // namespace qorvan
