// What the maintenance and transaction statement grammar records.

#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace maintenance_grammar_test {

using test::SqlFixture;

// Parses one statement at a time with Tree and checks what the grammar stored in the returned
// TDataQuery. The tests create no tables, so the checks concern the parsed tree alone. Statements
// that give an option sit beside statements that leave it out, which pins down both the recorded
// value and its default.
class MaintenanceGrammar : public SqlFixture {};

TEST_F(MaintenanceGrammar, TableStatementsAndTheirOptions) {
  TDataQuery& dropIndex = Tree("DROP INDEX IF EXISTS t.i");
  EXPECT_TRUE(dropIndex.FOnlyIfExists);
  EXPECT_EQ(dropIndex.FResultTableName, "t");
  EXPECT_EQ(dropIndex.FResultIndexName, "i");
  // A lone name is not taken for an index: the index name stays empty.
  EXPECT_EQ(Tree("DROP INDEX t").FResultIndexName, "");

  TDataQuery& optimize = Tree("OPTIMIZE TABLE t ON [by name] NOBACKUP");
  EXPECT_EQ(optimize.FResultIndexName, "by name");
  EXPECT_TRUE(optimize.FNoBackups);

  TDataQuery& rename = Tree("RENAME TABLE a TO db\\b");
  EXPECT_EQ(rename.FResultTableName, "a");
  EXPECT_EQ(rename.FNewResultTableName, "db\\b");
  EXPECT_TRUE(Tree("REPAIR TABLE t FORCEINDEXREBUILD").FForceIndexRebuild);
}

TEST_F(MaintenanceGrammar, ExportAndImportTextOptions) {
  TDataQuery& import =
      Tree("IMPORT TABLE t EXCLUSIVE FROM \"in.txt\" DELIMITER '|' WITH HEADERS COLUMNS (a, [b c]) "
           "DATE 'dd/mm/yyyy' TIME 'hh:mm' DECIMAL ','");
  EXPECT_TRUE(import.FResultExclusive);
  EXPECT_EQ(import.FResultFile, "in.txt");
  EXPECT_EQ(import.FDelimiter, '|');
  EXPECT_TRUE(import.FHeaders);
  ASSERT_NE(import.FFields, nullptr);
  EXPECT_EQ(*import.FFields, (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(import.FDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(import.FTimeFormat, "hh:mm");
  EXPECT_EQ(import.FDecSeparator, ',');

  TDataQuery& plain = Tree("EXPORT TABLE t TO [out.txt]");
  EXPECT_EQ(plain.FResultFile, "out.txt");
  EXPECT_EQ(plain.FDelimiter, ',');
  // Without COLUMNS the list is null rather than empty, so code reading it must test the pointer
  // first.
  EXPECT_EQ(plain.FFields, nullptr);
  EXPECT_EQ(plain.FDateFormat, "yyyy-mm-dd");
  // An empty literal is recorded as the zero character, which keeps it apart from the ',' that a
  // missing DELIMITER gives.
  EXPECT_EQ(Tree("EXPORT TABLE t TO f DELIMITER ''").FDelimiter, '\0');
}

TEST_F(MaintenanceGrammar, TransactionStatements) {
  TDataQuery& restricted = Tree("START TRANSACTION WITH a, b\\c, \"d e\"");
  ASSERT_NE(restricted.TransactionTables(), nullptr);
  EXPECT_EQ(*restricted.TransactionTables(), (std::vector<std::string>{"a", "b\\c", "d e"}));
  EXPECT_EQ(Tree("START TRANSACTION").TransactionTables(), nullptr);
  EXPECT_TRUE(Tree("COMMIT WORK FLUSH").FCommitFlush);
  // WORK is optional, lower-case keywords match too, and a closing semicolon is accepted.
  EXPECT_TRUE(Tree("commit flush;").FCommitFlush);
  EXPECT_FALSE(Tree("COMMIT").FCommitFlush);
  EXPECT_EQ(Tree("ROLLBACK").QueryType(), sqlRollback);
}

} // namespace maintenance_grammar_test
} // namespace qorvan
