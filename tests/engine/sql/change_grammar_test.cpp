// What the INSERT, UPDATE and DELETE grammar records.

#include "engine/expr/exp_tree.h"
#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace change_grammar_test {

using test::SqlFixture;

class ChangeGrammar : public SqlFixture {};

TEST_F(ChangeGrammar, InsertValuesTargetsAllColumnsByDefault) {
  TQueryStatement& statement = Parse("INSERT INTO t VALUES (1, ?)");
  TDataQuery& tree = *statement.DataQuery();
  ASSERT_EQ(tree.UpdateFields().size(), 1u);
  // Without a column list a single * field is recorded, and its token takes the position of
  // VALUES: "INSERT INTO t" fills columns 1 to 13, so VALUES starts at 15.
  EXPECT_EQ(tree.UpdateFields()[0]->FFieldName, "*");
  EXPECT_EQ(tree.UpdateFields()[0]->FExpressionTokens->FieldName, "*");
  EXPECT_EQ(tree.UpdateFields()[0]->FExpressionTokens->Column, 15);
  ASSERT_EQ(tree.UpdateValues().size(), 2u);
  EXPECT_EQ(tree.UpdateValues()[1]->FExpressionLiteral, "?");
  ASSERT_EQ(statement.ConstantParameters().size(), 1u);
  // The parameter list holds the very token that the value's expression owns, not a copy, so the
  // pointer is good only while the tree lives.
  EXPECT_EQ(statement.ConstantParameters()[0], tree.UpdateValues()[1]->FExpressionTokens.get());
  EXPECT_TRUE(tree.WantLiveResult());
}

TEST_F(ChangeGrammar, InsertColumnListAndSourceQueries) {
  TDataQuery& list = Tree("INSERT INTO t AS x EXCLUSIVE (x.a, b) VALUES (1 + 2, 'z')");
  EXPECT_EQ(list.MasterSourceTable()->AliasName(), "x");
  EXPECT_TRUE(list.MasterSourceTable()->Exclusive());
  ASSERT_EQ(list.UpdateFields().size(), 2u);
  // The qualifier x is the correlation name given to t. Alias and field are split, while the
  // literal keeps the text as written.
  EXPECT_EQ(list.UpdateFields()[0]->FAliasName, "x");
  EXPECT_EQ(list.UpdateFields()[0]->FFieldName, "a");
  EXPECT_EQ(list.UpdateFields()[0]->FExpressionLiteral, "x.a");
  EXPECT_EQ(list.UpdateValues()[0]->FExpressionLiteral, "1 + 2");

  TDataQuery& parenthesised = Tree("INSERT INTO t (SELECT * FROM u)");
  ASSERT_EQ(parenthesised.SubQueries().size(), 1u);
  EXPECT_EQ(parenthesised.SubQueries()[0]->SubSelectType(), stInsertSelect);
  EXPECT_EQ(parenthesised.SubQueries()[0]->StatementText(), "SELECT * FROM u");
  EXPECT_EQ(parenthesised.UpdateFields()[0]->FFieldName, "*");
  // The error names SELECT, the query being read when the parenthesis is missed, not the INSERT
  // around it.
  EXPECT_EQ(PrepareError("INSERT INTO t (SELECT * FROM u").Message, "Missing ) in SELECT SQL statement");

  // COMMIT after the source query belongs to the INSERT, not to u's correlation name.
  TDataQuery& committed = Tree("INSERT INTO t SELECT * FROM u COMMIT INTERVAL 100 FLUSH");
  // With no correlation name the table name serves as the alias; had COMMIT been taken for one, it
  // would show here.
  EXPECT_EQ(committed.SubQueries()[0]->MasterSourceTable()->AliasName(), "u");
  EXPECT_EQ(committed.FCommitInterval, 100);
  EXPECT_TRUE(committed.FCommitIntervalSet);
  EXPECT_TRUE(committed.FCommitFlush);
  EXPECT_EQ(committed.StatementText(), "INSERT INTO t SELECT * FROM u COMMIT INTERVAL 100 FLUSH");
}

TEST_F(ChangeGrammar, UpdateAssignmentsAndSources) {
  TDataQuery& tree = Tree("UPDATE Stock s SET s.Qty = s.Qty + ?, Price = ? FROM Stock S JOIN Items i ON "
                          "S.a = i.a, Other WHERE i.b IN (SELECT c FROM d) COMMIT FLUSH NOJOINOPTIMIZE");
  // Stock is named twice, as the target and again in FROM, but s and S match without regard to
  // case, so it counts once: Stock, Items and Other make three. Items is therefore second in
  // OutputOrder, which counts from 1.
  ASSERT_EQ(tree.SourceTables().size(), 3u);
  EXPECT_EQ(tree.SourceTables()[0]->AliasName(), "s");
  EXPECT_EQ(tree.SourceTables()[1]->TableName(), "Items");
  EXPECT_EQ(tree.SourceTables()[1]->OutputOrder(), 2);
  EXPECT_EQ(tree.SourceTables()[2]->TableName(), "Other");
  ASSERT_EQ(tree.UpdateFields().size(), 2u);
  EXPECT_EQ(tree.UpdateFields()[0]->FAliasName, "s");
  EXPECT_EQ(tree.UpdateValues()[0]->FExpressionLiteral, "s.Qty + ?");
  // Only the ON condition is a join expression; the comma before Other adds a table but no
  // condition.
  EXPECT_EQ(tree.JoinExpressions().size(), 1u);
  EXPECT_TRUE(tree.FJoinedResult);
  EXPECT_TRUE(tree.FHasWhereExpression);
  EXPECT_EQ(tree.SubQueries().size(), 1u);
  EXPECT_TRUE(tree.FCommitFlush);
  EXPECT_FALSE(tree.FCommitIntervalSet);
  EXPECT_TRUE(tree.FNoJoinOptimizations);
  EXPECT_EQ(Parse("UPDATE Stock s SET s.Qty = ? WHERE s.b = ?").ParametersCount(), 2);
}

TEST_F(ChangeGrammar, DeleteSources) {
  TDataQuery& tree =
      Tree("DELETE FROM Stock, Items i WHERE Stock.a = i.a COMMIT INTERVAL 5 JOINOPTIMIZECOSTS");
  ASSERT_EQ(tree.SourceTables().size(), 2u);
  EXPECT_EQ(tree.SourceTables()[1]->AliasName(), "i");
  // "DELETE FROM Stock," and the space after it fill columns 1 to 19, so Items starts at 20.
  EXPECT_EQ(tree.SourceTables()[1]->Column(), 20);
  EXPECT_TRUE(tree.FJoinedResult);
  EXPECT_EQ(tree.FCommitInterval, 5);
  EXPECT_TRUE(tree.FJoinOptimizeCosts);
  // DELETE records table positions too, so a duplicate points at the earlier table.
  const test::TSqlError error = PrepareError("DELETE FROM Stock, stock");
  EXPECT_EQ(error.Message, "Duplicate table or table correlation name stock in DELETE SQL statement");
  // Column 13 is where the first Stock stands, while the message quotes the second spelling,
  // stock.
  EXPECT_EQ(error.Column, 13);
}

} // namespace change_grammar_test
} // namespace qorvan
