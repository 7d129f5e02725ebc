// What the SELECT grammar records: select items and their kinds, hidden aggregates, sources and
// joins, clauses, options, sub-selects and merged queries.

#include "engine/expr/exp_tree.h"
#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace select_grammar_test {

using test::SqlFixture;

// SELECT texts go through the fixture's Tree, and the tests check what the returned TDataQuery
// recorded about them; no rows are fetched. Refused texts go through PrepareError, which gives the
// message and column to compare. One query owns the visible and hidden fields, the source tables,
// joins and clause tokens, and also the sub-selects and merged queries, which are TDataQuery
// objects with the same members. That is why the nested cases walk down from the outer tree.
class SelectGrammar : public SqlFixture {};

TEST_F(SelectGrammar, SelectItemsAreClassified) {
  TDataQuery& tree = Tree("SELECT DISTINCT p.Name, SUM(Price), SUM(Price) AS Total, SUM(Price) * 2, "
                          "AVG(Qty) + 1 Avg2, LIST(Name), LIST(Name, '; '), UPPER(Name) Big, COUNT(*) "
                          "FROM Parts p");
  EXPECT_TRUE(tree.FDistinctResult);
  const auto& fields = tree.ResultFields();
  // The loop below indexes `expected` by field position, so a wrong count must stop the test here.
  ASSERT_EQ(fields.size(), 9u);
  struct Expect {
    const char* fieldName;
    const char* resultName;
    const char* literal;
    TResultCalculation calculation;
    bool expression;
    bool aggregateExpression;
  };
  // An aggregate directly over a column keeps that column's name and its own calculation type.
  // Arithmetic around it makes the item an expression with rcNone, and the aggregate moves to a
  // hidden field. UPPER(Name) is an expression without being an aggregate one. The literal
  // includes the result name as written, but not DISTINCT, which belongs to the query.
  const Expect expected[] = {
      {"Name", "Name", "p.Name", rcNone, false, false},
      {"Price", "", "SUM(Price)", rcSum, false, false},
      {"Price", "Total", "SUM(Price) AS Total", rcSum, false, false},
      {"", "", "SUM(Price) * 2", rcNone, true, true},
      {"", "Avg2", "AVG(Qty) + 1 Avg2", rcNone, true, true},
      {"Name", "", "LIST(Name)", rcList, false, false},
      {"Name", "", "LIST(Name, '; ')", rcList, false, false},
      {"", "Big", "UPPER(Name) Big", rcNone, true, false},
      {"*", "", "COUNT(*)", rcCount, false, false},
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fields[i]->FieldName(), expected[i].fieldName);
    EXPECT_EQ(fields[i]->FResultName, expected[i].resultName);
    EXPECT_EQ(fields[i]->FExpressionLiteral, expected[i].literal);
    EXPECT_EQ(fields[i]->FCalculationType, expected[i].calculation);
    EXPECT_EQ(fields[i]->FIsExpression, expected[i].expression);
    EXPECT_EQ(fields[i]->FIsAggregateExpression, expected[i].aggregateExpression);
  }
  EXPECT_EQ(fields[0]->FAliasName, "p");
  // Only a name written in the statement clears this flag; the same SUM(Price) without AS leaves
  // it set.
  EXPECT_FALSE(fields[2]->FAutoResultName);
  EXPECT_TRUE(fields[1]->FAutoResultName);
  // LIST without a second argument falls back to a comma.
  EXPECT_EQ(fields[5]->FListSeparator, ",");
  EXPECT_EQ(fields[6]->FListSeparator, "; ");

  // SUM(Price) * 2 and AVG(Qty) + 1 each made one hidden field, which their aggregate token reads.
  const auto& hidden = tree.HiddenResultFields();
  // The visible SUM(Price) items are not reused: the one inside the multiplication still gets a
  // field of its own.
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_TRUE(hidden[0]->FIsHidden);
  EXPECT_EQ(hidden[0]->FCalculationType, rcSum);
  EXPECT_EQ(hidden[0]->FieldName(), "Price");
  EXPECT_EQ(hidden[1]->FCalculationType, rcAvg);
  // The left operand of the multiplication is the aggregate, and it must point at the hidden field
  // object itself, not at an equal copy.
  EXPECT_EQ(fields[3]->FExpressionTokens->LeftExpToken()->DataSource, hidden[0]);
  // AVG occurs only inside an expression here, so this flag has to account for hidden fields too.
  EXPECT_TRUE(tree.FHasAvgs);
  EXPECT_TRUE(tree.FHasAggregateCalcs);
  EXPECT_TRUE(tree.FHasExpressions);
  EXPECT_FALSE(tree.FHasStdDevs);
  EXPECT_FALSE(tree.SelectAllColumns());
  EXPECT_TRUE(Tree("SELECT * FROM t").SelectAllColumns());
  EXPECT_FALSE(Tree("SELECT * FROM t AS x").FHasExpressions);
}

TEST_F(SelectGrammar, NestedAggregatesAreRefusedAtTheAggregate) {
  for (const char* text : {"SELECT SUM(MAX(Price)) FROM t", "SELECT 1 + SUM(MAX(Price)) FROM t"}) {
    const test::TSqlError error = PrepareError(text);
    EXPECT_EQ(error.Message, "Invalid nesting of aggregate functions in SELECT SQL statement") << text;
    // The column is that of the outer SUM, not of the nested MAX. It counts from 1 while find
    // counts from 0: SUM at offset 7 gives column 8, and at offset 11 column 12.
    EXPECT_EQ(error.Column, static_cast<int32_t>(std::string(text).find("SUM")) + 1) << text;
  }
}

TEST_F(SelectGrammar, SourcesCorrelationNamesAndJoins) {
  TDataQuery& tree = Tree("SELECT * FROM (Stock s LEFT OUTER JOIN \"Items.dat\" ON s.a = Items.a) "
                          "RIGHT JOIN c EXCLUSIVE ON c.y = Items.y, d JOINOPTIMIZECOSTS");
  const auto& tables = tree.SourceTables();
  ASSERT_EQ(tables.size(), 4u);
  // A quoted file name loses its extension, and a table without a correlation name uses its own
  // name. JOINOPTIMIZECOSTS directly after a table is taken as its correlation name, not as the
  // option.
  const char* names[][2] = {{"Stock", "s"}, {"Items", "Items"}, {"c", "c"}, {"d", "JOINOPTIMIZECOSTS"}};
  for (size_t i = 0; i < tables.size(); ++i) {
    EXPECT_EQ(tables[i]->TableName(), names[i][0]);
    EXPECT_EQ(tables[i]->AliasName(), names[i][1]);
    EXPECT_EQ(tables[i]->OutputOrder(), i + 1);
    EXPECT_EQ(tables[i]->DirectoryName(), Folder());
  }
  // EXCLUSIVE, unlike JOINOPTIMIZECOSTS, is not taken as a correlation name: c keeps its own.
  EXPECT_TRUE(tables[2]->Exclusive());
  // Columns count from 1 and the opening parenthesis stands at 15, so Stock starts at 16.
  EXPECT_EQ(tables[0]->Column(), 16);
  const auto& joins = tree.JoinExpressions();
  // The comma before d adds a source but no join, so four tables give two joins.
  ASSERT_EQ(joins.size(), 2u);
  EXPECT_EQ(joins[0]->JoinType(), jtLeftOuter);
  EXPECT_EQ(joins[0]->TargetTable(), tables[1].get());
  EXPECT_EQ(ExpTokensAsString(joins[0]->JoinTokens()), "s.a = Items.a");
  EXPECT_EQ(joins[1]->JoinType(), jtRightOuter);
  EXPECT_TRUE(tree.FJoinedResult);
  EXPECT_FALSE(Tree("SELECT * FROM t").FJoinedResult);
  // A bracketed keyword is a name.
  EXPECT_EQ(Tree("SELECT * FROM t [WHERE]").MasterSourceTable()->AliasName(), "WHERE");
  EXPECT_EQ(Tree("SELECT * FROM Memory\\t").MasterSourceTable()->DirectoryName(), "Memory");
  // Forward slashes come back as backslashes, and the file name is cut off the directory.
  EXPECT_EQ(Tree("SELECT * FROM \"/data/x/t.dat\"").MasterSourceTable()->DirectoryName(), "\\data\\x");
}

TEST_F(SelectGrammar, ClausesAndOptions) {
  TDataQuery& tree =
      Tree("SELECT a, COUNT(*) INTO \"result\" FROM t WHERE a > 1 AND b IN (1, 2) GROUP BY a, 2 "
           "HAVING COUNT(*) > 1 ORDER BY t.a DESC, 2 ASC NOCASE TOP 10 LOCALE CODE 1046 "
           "ENCRYPTED WITH '' NOJOINOPTIMIZE JOINOPTIMIZECOSTS");
  EXPECT_EQ(tree.FResultTableName, "result");
  EXPECT_FALSE(tree.WantLiveResult());
  EXPECT_TRUE(tree.FHasWhereExpression);
  // This text is rebuilt from the tokens, so its spacing differs from the statement's: (1, 2)
  // becomes (1 , 2).
  EXPECT_EQ(ExpTokensAsString(tree.FWhereExpressionTokens.get()), "a > 1 AND b IN (1 , 2)");
  EXPECT_TRUE(tree.GroupedResult());
  ASSERT_EQ(tree.GroupByFields().size(), 2u);
  EXPECT_EQ(tree.GroupByFields()[0]->FFieldName, "a");
  // A number in GROUP BY is kept as a position, whereas the first entry is kept by name.
  EXPECT_EQ(tree.GroupByFields()[1]->FFieldNum, 2);
  EXPECT_TRUE(tree.FHasHavingExpression);
  EXPECT_TRUE(tree.FHavingResult);
  ASSERT_EQ(tree.OrderByFields().size(), 2u);
  // The literal keeps the qualifier and the direction, although both are also recorded separately.
  EXPECT_EQ(tree.OrderByFields()[0]->FExpressionLiteral, "t.a DESC");
  EXPECT_EQ(tree.OrderByFields()[0]->FAliasName, "t");
  EXPECT_TRUE(tree.OrderByFields()[0]->FDescending);
  EXPECT_EQ(tree.OrderByFields()[1]->FFieldNum, 2);
  EXPECT_FALSE(tree.OrderByFields()[1]->FDescending);
  // NOCASE follows the second item but is recorded once for the whole query.
  EXPECT_TRUE(tree.FOrderByCaseInsensitive);
  EXPECT_TRUE(tree.FOrderedResult);
  EXPECT_FALSE(tree.FAutoOrderedResult);
  EXPECT_EQ(tree.FTopRows, 10);
  EXPECT_EQ(tree.FLocaleID, 1046);
  EXPECT_TRUE(tree.FLocaleIDSet);
  EXPECT_FALSE(tree.FEncrypted);
  EXPECT_TRUE(tree.FEncryptedSet);
  // The two join options are independent flags; giving one does not clear the other.
  EXPECT_TRUE(tree.FNoJoinOptimizations);
  EXPECT_TRUE(tree.FJoinOptimizeCosts);

  TDataQuery& named = Tree("SELECT * FROM t LOCALE \"Portuguese (Brazil)\" ENCRYPTED WITH 'it''s'");
  // A quoted locale name resolves to the same ID as LOCALE CODE 1046 above.
  EXPECT_EQ(named.FLocaleID, 1046);
  EXPECT_TRUE(named.FEncrypted);
  // A doubled quote inside the literal stands for one.
  EXPECT_EQ(named.FEncryptionPassword, "it's");
}

TEST_F(SelectGrammar, SubSelectsAndMergedQueries) {
  TDataQuery& tree =
      Tree("SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c NOT IN (SELECT d FROM v ORDER BY d "
           "DESC)) UNION SELECT c FROM w INTERSECT ALL (SELECT e FROM x) EXCEPT SELECT f FROM y "
           "ORDER BY 1 TOP 3");
  // Only the direct sub-select is listed here; the one nested inside it belongs to `sub`.
  ASSERT_EQ(tree.SubQueries().size(), 1u);
  TDataQuery& sub = *tree.SubQueries()[0];
  EXPECT_EQ(sub.SubSelectType(), stSubSelect);
  EXPECT_EQ(sub.ParentQuery(), &tree);
  // The text leaves out the parentheses around the sub-select but keeps those of its own nested
  // one.
  EXPECT_EQ(sub.StatementText(), "SELECT b FROM u WHERE c NOT IN (SELECT d FROM v ORDER BY d DESC)");
  // Ordered by its first column unless it has its own ORDER BY.
  EXPECT_TRUE(sub.FAutoOrderedResult);
  // The implied order is stored as an ordinary ORDER BY entry, as if ORDER BY 1 had been written.
  ASSERT_EQ(sub.OrderByFields().size(), 1u);
  EXPECT_EQ(sub.OrderByFields()[0]->FFieldNum, 1);
  EXPECT_EQ(sub.OrderByFields()[0]->FExpressionLiteral, "1");
  ASSERT_EQ(sub.SubQueries().size(), 1u);
  EXPECT_FALSE(sub.SubQueries()[0]->FAutoOrderedResult);
  EXPECT_TRUE(sub.SubQueries()[0]->OrderByFields()[0]->FDescending);

  // Merged queries form one flat list on the owner, in written order, instead of each hanging from
  // the one before.
  ASSERT_EQ(tree.MergeQueries().size(), 3u);
  EXPECT_EQ(tree.MergeQueries()[0]->MergeType(), mtUnion);
  EXPECT_EQ(tree.MergeQueries()[1]->MergeType(), mtIntersectAll);
  EXPECT_TRUE(tree.MergeQueries()[1]->UsingParentheses());
  EXPECT_EQ(tree.MergeQueries()[2]->MergeType(), mtExcept);
  // The last merged query's text ends before ORDER BY, so the trailing clauses cannot be taken for
  // its own.
  EXPECT_EQ(tree.MergeQueries()[2]->StatementText(), "SELECT f FROM y");
  EXPECT_TRUE(tree.MergeQueries()[0]->WantLiveResult());
  // ORDER BY and TOP after the merged queries belong to the owner.
  EXPECT_EQ(tree.OrderByFields().size(), 1u);
  EXPECT_EQ(tree.FTopRows, 3);
  EXPECT_TRUE(tree.MergeQueries()[2]->OrderByFields().empty());
  // The tail compared is 16 characters long, exactly the length of the expected text; changing one
  // means changing the other.
  EXPECT_EQ(tree.StatementText().substr(tree.StatementText().size() - 16), "ORDER BY 1 TOP 3");
}

TEST_F(SelectGrammar, IdentityQuery) {
  TDataQuery& tree = Tree("SELECT @@IDENTITY;");
  // The trailing semicolon is accepted, and no source table is needed.
  EXPECT_TRUE(tree.FIdentityOnly);
  EXPECT_TRUE(tree.SourceTables().empty());
  // Nothing but the end of the statement may follow @@IDENTITY, so even a FROM clause is refused.
  EXPECT_EQ(PrepareError("SELECT @@IDENTITY FROM t").Message,
            "Expected end of statement but instead found FROM in SELECT SQL statement");
}

} // namespace select_grammar_test
} // namespace qorvan
