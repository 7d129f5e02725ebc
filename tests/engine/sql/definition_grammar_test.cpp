// What the CREATE TABLE, ALTER TABLE and CREATE INDEX grammar records.

#include "engine/index/shared_index_file.h"
#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace definition_grammar_test {

using test::SqlFixture;

// Runs definition statements through the fixture's Tree and checks what the resulting TDataQuery
// holds, without looking at any table on disk. Columns come back from CreateFields and index
// clauses from CreateIndexes, both in statement order, while table options sit directly on the
// tree. Many options have a companion Set flag, which tells a value that was written from one that
// was left out. Only the CREATE INDEX test first creates a table, because its columns are looked
// up there.
class DefinitionGrammar : public SqlFixture {};

TEST_F(DefinitionGrammar, CreateTableColumnsConstraintsAndPrimaryKey) {
  TDataQuery& tree =
      Tree("CREATE TABLE IF NOT EXISTS Stock (a INTEGER, b VARCHAR(20) NOT NULL DEFAULT 'x', "
           "c DECIMAL(10,2) DESCRIPTION 'Price' NULLABLE UNIQUE DEFAULT -5 MIN 0 MAXIMUM 1.5e3 "
           "CHARCASE UPPER COMPRESS 6, d TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
           "CONSTRAINT pk PRIMARY KEY (a DESC, b) COMPRESS FULL NOKEYSTATS DESCRIPTION 'Demo' "
           "INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 LOCALE CODE 1046 ENCRYPTED WITH 'pw' "
           "USER MINOR VERSION 3 USER MAJOR VERSION 2 LAST AUTOINC 100)");
  EXPECT_TRUE(tree.FOnlyIfNotExists);
  EXPECT_EQ(tree.FResultTableName, "Stock");
  const auto& fields = tree.CreateFields();
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0]->FFieldName, "a");
  EXPECT_EQ(fields[0]->FDataType, dtInteger);
  EXPECT_EQ(fields[1]->FDataType, dtString);
  EXPECT_EQ(fields[1]->FLength, 20);
  // NOT NULL here and NULLABLE on column c both set FRequiredSet; only FRequired tells the two
  // apart, so an explicit NULLABLE is not the same as no clause.
  EXPECT_TRUE(fields[1]->FRequired && fields[1]->FRequiredSet);
  EXPECT_EQ(fields[1]->FDefaultValue, "x");
  EXPECT_EQ(fields[2]->FDataType, dtBcd);
  EXPECT_EQ(fields[2]->FDecimals, 2);
  EXPECT_EQ(fields[2]->FDescription, "Price");
  EXPECT_FALSE(fields[2]->FRequired);
  EXPECT_TRUE(fields[2]->FRequiredSet);
  // Default and limits are kept as text, not as numbers: the sign stays in "-5" and 1.5e3 is not
  // expanded to 1500.
  EXPECT_EQ(fields[2]->FDefaultValue, "-5");
  EXPECT_EQ(fields[2]->FMinimumValue, "0");
  EXPECT_EQ(fields[2]->FMaximumValue, "1.5e3");
  EXPECT_EQ(fields[2]->FCharCase, 2);
  EXPECT_EQ(fields[2]->FCompression, 6);
  // The keyword is stored by name, so no moment in time is fixed when the statement is parsed.
  EXPECT_EQ(fields[3]->FDefaultValue, "CURRENT_TIMESTAMP");
  EXPECT_FALSE(fields[3]->FMinimumValueSet);

  const auto& indexes = tree.CreateIndexes();
  // The UNIQUE on column c makes an index of its own, which comes before the table-level key
  // because its clause is met first.
  ASSERT_EQ(indexes.size(), 2u);
  EXPECT_TRUE(indexes[0]->FUnique);
  EXPECT_EQ(indexes[0]->FIndexName, "c");
  ASSERT_EQ(indexes[0]->FFieldsList.size(), 1u);
  EXPECT_EQ(indexes[0]->FFieldsList[0]->FFieldName, "c");
  // The constraint name pk is not taken as the index name; the primary key is recorded with an
  // empty one.
  EXPECT_EQ(indexes[1]->FIndexName, "");
  ASSERT_EQ(indexes[1]->FFieldsList.size(), 2u);
  EXPECT_TRUE(indexes[1]->FFieldsList[0]->FDescending);
  // The literal covers the whole key item, sort word included.
  EXPECT_EQ(indexes[1]->FFieldsList[0]->FExpressionLiteral, "a DESC");
  EXPECT_EQ(indexes[1]->FCompressionLevel, 3);
  EXPECT_TRUE(indexes[1]->FNoKeyStats);

  EXPECT_EQ(tree.FDescription, "Demo");
  EXPECT_EQ(tree.FIndexPageSize, 8192);
  EXPECT_TRUE(tree.FIndexPageSizeSet);
  EXPECT_EQ(tree.FBlobBlockSize, 1024);
  EXPECT_EQ(tree.FLocaleID, 1046);
  EXPECT_TRUE(tree.FEncrypted);
  // The statement gives the minor version before the major one, so the different values 2 and 3
  // would show a mix-up.
  EXPECT_EQ(tree.FUserMajorVersion, 2);
  EXPECT_EQ(tree.FUserMinorVersion, 3);
  EXPECT_TRUE(tree.FUserMajorVersionSet && tree.FUserMinorVersionSet);
  EXPECT_EQ(tree.FLastAutoInc, 100);
  EXPECT_TRUE(tree.FStructureAltered);
}

TEST_F(DefinitionGrammar, TextIndexOptions) {
  // Empty parentheses still make a text index, one with no fields. The two literals are joined
  // before they are split at spaces: 'a an ' + 'the' becomes 'a an the', three words, and the
  // space that ends the first literal keeps "an" and "the" apart.
  TDataQuery& empty = Tree("CREATE TABLE t (a INTEGER TEXT INDEX () STOP WORDS 'a an ' + 'the' "
                           "SPACE CHARS ' -' INCLUDE CHARS 'abc')");
  ASSERT_NE(empty.CreateTextIndex(), nullptr);
  EXPECT_TRUE(empty.CreateTextIndex()->FFieldsList.empty());
  EXPECT_EQ(empty.FStopWords, (std::vector<std::string>{"a", "an", "the"}));
  EXPECT_TRUE(empty.FStopWordsSet);
  EXPECT_TRUE(empty.FSpaceChars.Contains('-'));
  EXPECT_FALSE(empty.FSpaceChars.Contains('a'));
  EXPECT_TRUE(empty.FIncludeChars.Contains('c'));
  TDataQuery& columns = Tree("CREATE TABLE t (a VARCHAR(10), b MEMO TEXT INDEX (a, b))");
  EXPECT_EQ(columns.CreateTextIndex()->FFieldsList.size(), 2u);
  // Without a STOP WORDS clause the flag stays false, which differs from a list that was given.
  EXPECT_FALSE(columns.FStopWordsSet);
}

TEST_F(DefinitionGrammar, CreateIndexFlags) {
  struct Case {
    const char* text;
    bool unique, noCase;
  };
  // UNIQUE and NOCASE are accepted in either order. The last case repeats the word INDEX, and the
  // UNIQUE between the two still counts.
  const Case cases[] = {
      {"CREATE INDEX i ON t (a)", false, false},
      {"CREATE UNIQUE INDEX i ON t (a)", true, false},
      {"CREATE NOCASE INDEX i ON t (a)", false, true},
      {"CREATE UNIQUE NOCASE INDEX i ON t (a)", true, true},
      {"CREATE NOCASE UNIQUE INDEX i ON t (a)", true, true},
      {"CREATE INDEX UNIQUE INDEX i ON t (a)", true, false},
  };
  // Preparation resolves the index columns against the table.
  InstallSharedIndexFile();
  ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)").Code, 0);
  for (const Case& c : cases) {
    TDataQuery& tree = Tree(c.text);
    ASSERT_EQ(tree.CreateIndexes().size(), 1u) << c.text;
    EXPECT_EQ(tree.CreateIndexes()[0]->FUnique, c.unique) << c.text;
    EXPECT_EQ(tree.CreateIndexes()[0]->FCaseInsensitive, c.noCase) << c.text;
  }
  TDataQuery& full = Tree("CREATE UNIQUE NOCASE INDEX IF NOT EXISTS i ON \"t.dat\" (a DESC) COMPRESS FULL");
  EXPECT_TRUE(full.FOnlyIfNotExists);
  // A quoted table name keeps its extension in the tree.
  EXPECT_EQ(full.FResultTableName, "t.dat");
  EXPECT_EQ(full.CreateIndexes()[0]->FIndexName, "i");
  EXPECT_TRUE(full.CreateIndexes()[0]->FFieldsList[0]->FDescending);
  EXPECT_EQ(full.CreateIndexes()[0]->FCompressionLevel, 3);
}

TEST_F(DefinitionGrammar, AlterTableChanges) {
  TDataQuery& tree = Tree("ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS c INTEGER AT 2 NOT NULL, "
                          "REDEFINE a b INTEGER, REDEFINE e DESCRIPTION 'x', DROP IF EXISTS d, "
                          "ADD PRIMARY KEY (c) COMPRESS DUPBYTE, DROP CONSTRAINT pk PRIMARY KEY "
                          "DESCRIPTION 'New' NOBACKUP");
  EXPECT_TRUE(tree.FOnlyIfExists);
  const auto& fields = tree.CreateFields();
  // Added, redefined and dropped columns share one list in statement order; the flags FAddField,
  // FRedefineField and FDropField tell them apart.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_TRUE(fields[0]->FAddField);
  EXPECT_TRUE(fields[0]->FOnlyIfNotExists);
  EXPECT_EQ(fields[0]->FAtPos, 2);
  EXPECT_TRUE(fields[0]->FRequired);
  EXPECT_TRUE(fields[1]->FRedefineField);
  // REDEFINE takes the old name first and then an optional new one, so "a b INTEGER" renames a to
  // b.
  EXPECT_EQ(fields[1]->FFieldName, "a");
  EXPECT_EQ(fields[1]->FNewFieldName, "b");
  EXPECT_EQ(fields[1]->FDataType, dtInteger);
  EXPECT_EQ(fields[1]->FExpressionLiteral, "b");
  EXPECT_EQ(fields[2]->FFieldName, "e");
  // With only a DESCRIPTION after the column, no new name is recorded; the word DESCRIPTION is not
  // mistaken for one.
  EXPECT_EQ(fields[2]->FNewFieldName, "");
  EXPECT_EQ(fields[2]->FDescription, "x");
  EXPECT_TRUE(fields[3]->FDropField);
  EXPECT_TRUE(fields[3]->FOnlyIfExists);
  const auto& indexes = tree.CreateIndexes();
  // Adding and dropping the primary key in one statement gives two entries, which keeps their
  // order for whoever applies them.
  ASSERT_EQ(indexes.size(), 2u);
  EXPECT_TRUE(indexes[0]->FAddIndex);
  // DUPBYTE is level 1, where FULL in the tests above is level 3.
  EXPECT_EQ(indexes[0]->FCompressionLevel, 1);
  EXPECT_TRUE(indexes[1]->FDropIndex);
  EXPECT_EQ(tree.FDescription, "New");
  EXPECT_TRUE(tree.FNoBackups);
}

} // namespace definition_grammar_test
} // namespace qorvan
