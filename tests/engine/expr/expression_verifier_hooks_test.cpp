// The verifier's boolean transformation, its table callback for LASTAUTOINC and IDENT_CURRENT, and
// custom function arguments.

#include "engine/runtime/function_definition.h"
#include "tests/engine/expr/verifier_fixture.h"

#include <gtest/gtest.h>

namespace qorvan::test {
namespace expression_verifier_hooks_test {

constexpr auto F = TParseContext::Filter;
constexpr auto S = TParseContext::Sql;

// A Boolean that is the root or an operand of AND or NOT becomes "operand = TRUE". The Integer
// column under AND is wrapped too, but the root "Qtd + 1" stays as it is. A comparison is a
// condition already, so "Ativo = FALSE" is not wrapped again.
TEST(ExpressionVerifierBooleans, LoneBooleanAndIntegerOperandsBecomeComparisonsWithTrue) {
  struct Case {
    const char* Text;
    TParseContext Context;
    bool Transform;
    // Shape writes the operator with its children in braces, left before right. AND binds tighter
    // than OR, so "Ativo AND Qtd OR Nome = 'x'" gives an OR over an AND whose two operands are
    // both wrapped.
    const char* Shape;
  } cases[] = {
      {"Ativo", F, true, "={Ativo;TRUE}"},
      {"Ativo", S, false, "Ativo"},
      {"NOT Ativo", F, true, "NOT{={Ativo;TRUE}}"},
      {"Ativo = FALSE", F, true, "={Ativo;FALSE}"},
      {"Ativo AND Qtd OR Nome = 'x'", F, true, "OR{AND{={Ativo;TRUE};={Qtd;TRUE}};={Nome;'x'}}"},
      {"TEXTSEARCH('a' IN Nome)", F, true, "={TEXTSEARCH{'a';Nome};TRUE}"},
      {"NOT CAST(Nome AS BOOLEAN)", S, true, "NOT{={CAST{Nome};TRUE}}"},
      {"Ativo AND IF(Qtd > 1, TRUE, FALSE)", S, true, "AND{={Ativo;TRUE};={IF{>{Qtd;1};TRUE;FALSE};TRUE}}"},
      {"Qtd + 1", F, true, "+{Qtd;1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TVerifyOutcome outcome = VerifyText(c.Text, c.Context, nullptr, c.Transform);
    // Fatal because Shape reads the tree next, so the first case with an error ends the loop.
    ASSERT_EQ(outcome.Error, "");
    EXPECT_EQ(Shape(outcome.Tree.get()), c.Shape);
  }
}

TEST(ExpressionVerifierBooleans, TheComparisonKeepsTheOperandAndATrueConstant) {
  const TVerifyOutcome outcome = VerifyText("Ativo", F);
  ASSERT_EQ(outcome.Error, "");
  const TExpToken& root = *outcome.Tree;
  EXPECT_EQ(root.TokenType, etBINARY);
  EXPECT_EQ(root.TokenOperator, eoEQ);
  EXPECT_EQ(root.DataType, dtBoolean);
  EXPECT_EQ(root.DataSize(), 2);
  // The root is now the comparison and must not keep the column's name. The field token below it
  // holds the name, the source column and the link back up.
  EXPECT_EQ(root.FieldName, "");
  const TExpToken& column = *root.LeftExpToken();
  EXPECT_EQ(column.TokenType, etFIELD);
  EXPECT_EQ(column.FieldName, "Ativo");
  EXPECT_EQ(column.UpperExpToken(), &root);
  EXPECT_EQ(column.Column, 1);
  const TExpToken& constant = *root.RightExpToken();
  EXPECT_EQ(constant.TokenType, etCONST);
  EXPECT_EQ(constant.DataType, dtBoolean);
  // TRUE takes two bytes with the low byte first, which fits the size of 2 that a Boolean has.
  EXPECT_EQ(constant.Value()[0], 1);
  EXPECT_EQ(constant.Value()[1], 0);

  // A function's arguments move with it into the comparison's left operand.
  const TVerifyOutcome search = VerifyText("TEXTSEARCH('a' IN Nome)", F);
  ASSERT_EQ(search.Error, "");
  const TExpToken& function = *search.Tree->LeftExpToken();
  EXPECT_EQ(search.Tree->ArgumentCount(), 0);
  ASSERT_EQ(function.ArgumentCount(), 2);
  EXPECT_EQ(function.GetArgumentExpToken(1)->UpperExpToken(), &function);
}

// A statement that keeps the tables LASTAUTOINC and IDENT_CURRENT name.
class TFakeStatement {
public:
  // Names and Tables grow together, so a name and its object share an index. The objects live on
  // the heap, so the pointers handed out stay valid when the vector grows.
  TExpObject* AddTable(const std::string& name) {
    Names.push_back(name);
    Tables.push_back(std::make_unique<TExpObject>());
    return Tables.back().get();
  }
  std::vector<std::string> Names;
  std::vector<std::unique_ptr<TExpObject>> Tables;
};

TEST(ExpressionVerifierTables, AutoIncFunctionsAttachTheirTableOnce) {
  // Declared before the verifier and so destroyed after it, as the callback keeps a reference to
  // this object.
  TFakeStatement statement;
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, S);
  verifier.SetTableCallback([&statement](const std::string& name) { return statement.AddTable(name); });

  TVerifyOutcome outcome = VerifyText("LASTAUTOINC('Pedidos') + IDENT_CURRENT('Itens')", S, &verifier);
  ASSERT_EQ(outcome.Error, "");
  // The callback runs once for each function, the left operand first.
  EXPECT_EQ(statement.Names, (std::vector<std::string>{"Pedidos", "Itens"}));
  EXPECT_EQ(outcome.Tree->LeftExpToken()->DataSource, statement.Tables[0].get());
  EXPECT_EQ(outcome.Tree->RightExpToken()->DataSource, statement.Tables[1].get());

  // A token that has its table already is not attached again.
  verifier.VerifyExpression(*outcome.Tree, false, false);
  // Calling the callback again in the second pass would leave four names.
  EXPECT_EQ(statement.Names.size(), 2u);

  // Without a table callback (a cursor filter) nothing is attached.
  const TVerifyOutcome filter = VerifyText("LASTAUTOINC('Pedidos') > 0", F);
  ASSERT_EQ(filter.Error, "");
  EXPECT_EQ(filter.Tree->LeftExpToken()->DataSource, nullptr);
}

// A name with a slash, a backslash or a colon is refused, and so is one longer than 60 characters.
// Both sides of the limit are tried, 61 here and 60 at the end.
TEST(ExpressionVerifierTables, AutoIncTableNamesArePlainNames) {
  TFakeStatement statement;
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, S);
  verifier.SetTableCallback([&statement](const std::string& name) { return statement.AddTable(name); });
  const std::string tooLong(61, 'x');
  for (const std::string& name : {std::string("../Senhas"), std::string("dados/Pedidos"),
                                  std::string("C:Pedidos"), std::string("dados\\\\Pedidos"), tooLong}) {
    SCOPED_TRACE(name);
    const TVerifyOutcome outcome = VerifyText("LASTAUTOINC('" + name + "')", S, &verifier);
    // rfind with start 0 returns 0 only if the message begins with this prefix, so the name and
    // context that follow are left out of the check.
    EXPECT_EQ(outcome.Error.rfind("Expected table name but instead found '", 0), 0u) << outcome.Error;
    // LASTAUTOINC has 11 letters and the parenthesis is character 12, so the name constant starts
    // at 13.
    EXPECT_EQ(outcome.Column, 13);
  }
  // A refused name must not reach the callback. The accepted name below then makes the count
  // exactly 1.
  EXPECT_TRUE(statement.Names.empty());
  EXPECT_EQ(VerifyText("LASTAUTOINC('" + std::string(60, 'x') + "')", S, &verifier).Error, "");
  EXPECT_EQ(statement.Names.size(), 1u);
}

// Makes a typed constant without setting a value, for checks of type and position. The literal
// repeats the column, so "c12" in a message shows which argument was blamed.
std::unique_ptr<TExpToken> Constant(uint8_t type, int32_t size, int column) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = etCONST;
  token->TokenOperator = eoCONST;
  token->TokenLiteral = "c" + std::to_string(column);
  token->DataType = type;
  token->SetDataSize(size);
  token->Line = 1;
  token->Column = column;
  return token;
}

TEST(ExpressionVerifierCustomFunctions, ArgumentsMustSuitTheParameters) {
  // The call tokens hold a pointer to this definition, so it must stay alive while they are
  // verified.
  TFunctionDefinition definition;
  definition.FunctionName = "Margem";
  definition.ResultType = dtBoolean;
  definition.ParamCount = 2;
  // An argument need not have the parameter's exact type: an Integer is accepted for this Float,
  // while a Date is refused for the String after it.
  definition.ParamDefinitions[0] = {dtFloat, stMoney};
  definition.ParamDefinitions[1] = {dtString, stPlain};

  auto call = [&](uint8_t first, uint8_t second) {
    auto token = std::make_unique<TExpToken>();
    token->TokenType = etFUNC;
    token->TokenOperator = eoCUSTOMFUNC;
    token->TokenLiteral = "Margem";
    token->DataType = dtBoolean;
    token->SetDataSize(2);
    token->FunctionDefinition = &definition;
    token->AddArgumentExpToken(Constant(first, 8, 8));
    token->AddArgumentExpToken(Constant(second, 5, 12));
    return token;
  };
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, F);

  auto good = call(dtInteger, dtString);
  verifier.VerifyExpression(*good, true, true);
  // The Boolean result stands at the root, so the call is wrapped like a lone Boolean column.
  EXPECT_EQ(Shape(good.get()), "={Margem{c8;c12};TRUE}");

  auto bad = call(dtInteger, dtDate);
  try {
    verifier.VerifyExpression(*bad, true, true);
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(),
              "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found "
              "c12 in filter expression");
    EXPECT_EQ(e.ErrorColumn(), 12);
  }

  // Fewer arguments than parameters is an error, not a read past the list.
  auto missing = call(dtInteger, dtString);
  missing->ReleaseArgumentExpToken(1);
  // An argument that is not there has no position, so the error takes that of the call. Column 3
  // cannot be confused with the arguments' 8 and 12.
  missing->Column = 3;
  try {
    verifier.VerifyExpression(*missing, true, true);
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Missing expression in filter expression");
    EXPECT_EQ(e.ErrorColumn(), 3);
  }
}

// The check looks at the kind of one token and needs no verified tree. The root of "Qtd + 1" is
// the operator at column 5 and fails, while its two operands pass.
TEST(ExpressionVerifierFieldChecks, FieldOrConstantNamesBothKinds) {
  TExpressionVerifier verifier;
  SetUpVerifier(verifier, S);
  TParseOutcome parsed = ParseText("Qtd + 1", kAllOptions, S);
  ASSERT_TRUE(parsed.Tree);
  try {
    verifier.CheckFieldConstantTokenType(*parsed.Tree);
    FAIL() << "no error";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(),
              "Expected column name, or constant value but instead found + in SQL statement");
    EXPECT_EQ(e.ErrorColumn(), 5);
  }
  EXPECT_NO_THROW(verifier.CheckFieldConstantTokenType(*parsed.Tree->LeftExpToken()));
  EXPECT_NO_THROW(verifier.CheckFieldConstantTokenType(*parsed.Tree->RightExpToken()));
}

} // namespace expression_verifier_hooks_test
} // namespace qorvan::test
