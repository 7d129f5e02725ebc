// Every statement kind through the statement object: type, table name and parameter count of good
// texts, and the exact 11949 message, line and column of bad ones.

#include "engine/index/shared_index_file.h"
#include "tests/engine/sql/sql_fixture.h"

namespace qorvan {
namespace statement_kinds_test {

using test::SqlFixture;
using test::TSqlError;

// Preparing a SELECT opens its table: "t" exists.
class StatementKinds : public SqlFixture {
protected:
  // GoogleTest builds a new fixture object for each test, so this setup runs anew before every
  // StatementKinds test. The index file is installed before the CREATE TABLE runs.
  StatementKinds() {
    InstallSharedIndexFile();
    const test::TSqlError error = Run("CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER)");
    // EXPECT is needed here because a fatal ASSERT returns from its function and cannot be used in
    // a constructor. A failed setup is therefore reported, but the test body still runs.
    EXPECT_EQ(error.Code, 0) << error.Message;
  }
};

// These texts are parsed, not prepared, so tables such as Parts and Stock need not exist in the
// fixture.
TEST_F(StatementKinds, TypeTableNameAndParameters) {
  struct Case {
    const char* text;
    uint8_t type;
    const char* tableName;
    int parameters;
  };
  // Type numbers run from 1 for SELECT to 20 for COMMIT. SELECT and the transaction statements
  // report an empty table name. For the others the bare name is expected: db\"Parts.dat" loses its
  // database part and extension and gives Parts, DROP INDEX Stock.ix gives Stock, and RENAME gives
  // the old name. Parameters inside sub-selects count too: the UPDATE has one ? in SET and one in
  // its IN list, so 2.
  const Case cases[] = {
      {"SELECT * FROM t WHERE a = ? AND b = ?", 1, "", 2},
      {"(SELECT a FROM t)", 1, "", 0},
      {"select @@identity", 1, "", 0},
      {"insert into Parts values (?, 1)", 2, "Parts", 1},
      {"UPDATE Parts SET a = ? WHERE b IN (SELECT c FROM d WHERE e = ?)", 3, "Parts", 2},
      {"DELETE FROM db\\\"Parts.dat\" WHERE x = 1", 4, "Parts", 0},
      {"CREATE TABLE Stock (a INTEGER)", 5, "Stock", 0},
      {"ALTER TABLE Stock ADD b INTEGER", 6, "Stock", 0},
      {"EMPTY TABLE Stock", 7, "Stock", 0},
      {"OPTIMIZE TABLE Stock ON ix NOBACKUP", 8, "Stock", 0},
      {"EXPORT TABLE Stock TO \"stock.txt\"", 9, "Stock", 0},
      {"IMPORT TABLE Stock FROM [stock.txt]", 10, "Stock", 0},
      {"VERIFY TABLE Stock", 11, "Stock", 0},
      {"REPAIR TABLE Stock FORCEINDEXREBUILD", 12, "Stock", 0},
      {"UPGRADE TABLE Stock", 13, "Stock", 0},
      {"DROP TABLE IF EXISTS Stock", 14, "Stock", 0},
      {"RENAME TABLE Stock TO Stock2", 15, "Stock", 0},
      {"CREATE UNIQUE NOCASE INDEX ix ON Stock (a)", 16, "Stock", 0},
      {"DROP INDEX Stock.ix", 17, "Stock", 0},
      {"START TRANSACTION", 18, "", 0},
      {"ROLLBACK WORK", 19, "", 0},
      {"COMMIT WORK FLUSH", 20, "", 0},
  };
  for (const Case& c : cases) {
    TQueryStatement& statement = Parse(c.text);
    EXPECT_EQ(statement.StatementType(), c.type) << c.text;
    EXPECT_EQ(statement.TableName(), c.tableName) << c.text;
    EXPECT_EQ(statement.ParametersCount(), c.parameters) << c.text;
    // None of the texts has a LOCALE clause, so the locale must stay 0 for every kind.
    EXPECT_EQ(statement.LocaleID(), 0) << c.text;
  }
}

TEST_F(StatementKinds, ParseErrorsCarryMessageLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
    // An empty string stands for the end of the text. The search is case-sensitive and takes the
    // first match, so the marker must be long enough to skip earlier look-alikes: "1)" finds the 1
    // in the column list of "(a, 1) VALUES (1, 2)".
    const char* at; // the first occurrence of this text is where the error points
  };
  // Messages end with the statement kind once the parser knows it: "DROP VIEW v" fails too early
  // and says just "in SQL statement", while "CREATE UNIQUE i" already says CREATE UNIQUE. Found
  // tokens are quoted as written, with their quotes or brackets, and the double space in "found
  // in" is part of the expected text. A duplicate correlation name is reported at the first table
  // of that name: "SELECT * FROM t, T" names T but points at t, column 15.
  const Case cases[] = {
      {"(INSERT INTO t VALUES (1))", "Expected SELECT but instead found INSERT in SQL statement", "INSERT"},
      {"CREATE VIEW v", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement",
       "VIEW"},
      {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement", "VIEW"},
      {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement", "WORK"},
      {"ALTER t", "Expected TABLE but instead found t in SQL statement", "t"},
      {"GRANT x",
       "Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
       "IMPORT, "
       "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found GRANT in SQL statement",
       "GRANT"},
      {"delete from t where a = 1 x", "Expected end of statement but instead found x in DELETE SQL statement",
       "x"},
      {"SELECT @x", "Expected @ but instead found x in SELECT SQL statement", "x"},
      {"SELECT @@ident", "Expected IDENTITY but instead found ident in SELECT SQL statement", "ident"},
      {"SELECT * t", "Missing FROM in SELECT SQL statement", ""},
      {"SELECT * FROM a JOIN b ON a.x = b.x FULL OUTER JOIN c ON b.x = c.x",
       "Invalid expression FULL found  in SELECT SQL statement", "FULL"},
      {"SELECT * FROM a INNER b", "Expected JOIN but instead found b in SELECT SQL statement", "b"},
      {"SELECT * FROM a JOIN b x y", "Expected ON but instead found y in SELECT SQL statement", "y"},
      {"SELECT * FROM ((a JOIN b ON a.x = b.x)", "Missing ) in SELECT SQL statement", ""},
      {"SELECT * FROM t TOP '5'", "Expected Integer but instead found '5' in SELECT SQL statement", "'5'"},
      {"SELECT * FROM t LOCALE CODE 77777",
       "Expected locale code but instead found 77777 in SELECT SQL statement", "77777"},
      {"SELECT * FROM t LOCALE Klingon",
       "Expected locale constant but instead found Klingon in SELECT SQL statement", "Klingon"},
      {"SELECT * FROM t ENCRYPTED 'x'", "Expected WITH but instead found 'x' in SELECT SQL statement", "'x'"},
      {"SELECT * FROM t ENCRYPTED WITH secret",
       "Expected String but instead found secret in SELECT SQL statement", "secret"},
      {"SELECT * FROM t RANGE 1 TO 2",
       "Expected end of statement but instead found RANGE in SELECT SQL statement", "RANGE"},
      {"SELECT * FROM t NOJOINOPTIMIZE TOP 5",
       "Expected end of statement but instead found TOP in SELECT SQL statement", "TOP"},
      {"SELECT * FROM t ORDER BY a UNION SELECT * FROM u",
       "Expected end of statement but instead found UNION in SELECT SQL statement", "UNION"},
      {"SELECT * FROM t ORDER a", "Expected BY but instead found a in SELECT SQL statement", "a"},
      {"SELECT * FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement", "a"},
      {"SELECT * FROM t ORDER BY a + 1",
       "Expected end of statement but instead found + in SELECT SQL statement", "+"},
      {"SELECT * FROM t ORDER BY 'a'",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 'a' in "
       "SELECT SQL "
       "statement",
       "'a'"},
      {"SELECT * FROM t GROUP BY UPPER(a)",
       "Expected column name, or constant value but instead found UPPER in SELECT SQL statement", "UPPER"},
      {"(SELECT * FROM t", "Missing ) in SELECT SQL statement", ""},
      {"SELECT * FROM t, T", "Duplicate table or table correlation name T in SELECT SQL statement", "t"},
      {"SELECT * FROM Stock s JOIN Items S ON s.a = S.a",
       "Duplicate table or table correlation name S in SELECT SQL statement", "Stock"},
      {"SELECT SUM(Price) + Qty FROM t",
       "Invalid use of non-aggregated column in expression in SELECT SQL statement", "Qty"},
      {"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)",
       "Invalid expression INTO found  in SELECT SQL statement", "INTO"},
      {"SELECT a FROM t WHERE a = ? ORDER BY a", nullptr, nullptr},
      {"SELECT a, ? FROM t", "Invalid expression ? found  in SELECT SQL statement", "?"},
      {"SELECT * FROM t HAVING a IN (SELECT b FROM u)",
       "Invalid expression SELECT found  in SELECT SQL statement", "SELECT b"},
      {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement", "t"},
      {"INSERT INTO t VALUES (1, 2", "Missing ) in INSERT SQL statement", ""},
      {"INSERT INTO t VALUES 1", "Expected ( but instead found 1 in INSERT SQL statement", "1"},
      {"INSERT INTO t (a) 5", "Expected VALUES or SELECT but instead found 5 in INSERT SQL statement", "5"},
      {"INSERT INTO t (a, 1) VALUES (1, 2)",
       "Expected column name but instead found 1 in INSERT SQL statement", "1)"},
      {"INSERT INTO t VALUES (a.b)", "Invalid expression . found  in INSERT SQL statement", "."},
      {"UPDATE t SET a = 1 FROM u", "Missing UPDATE table name in UPDATE SQL statement", "u"},
      {"UPDATE t SET a = 1 FROM [u] WHERE a = 2",
       "Expected UPDATE table name but instead found [u] WHERE in UPDATE SQL statement", "[u]"},
      {"UPDATE t x SET a = 1 FROM t y",
       "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", "y"},
      {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement", "1"},
      {"UPDATE 't' SET a = 1", "Expected table name but instead found 't' in UPDATE SQL statement", "'t'"},
      {"UPDATE t a = 1", "Expected SET but instead found = in UPDATE SQL statement", "="},
      {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement", "t"},
      {"DELETE FROM t COMMIT INTERVAL", "Missing Integer in DELETE SQL statement", ""},
      {"DELETE FROM t COMMIT NOW",
       "Expected INTERVAL and/or FLUSH but instead found NOW in DELETE SQL statement", "NOW"},
      {"DELETE FROM t WHERE a = 1 JOINOPTIMIZECOSTS NOJOINOPTIMIZE",
       "Expected end of statement but instead found NOJOINOPTIMIZE in DELETE SQL statement",
       "NOJOINOPTIMIZE"},
      {"CREATE TABLE t (a INTEGER, b INTEGER DEFAULT 1 NOT NULL)",
       "Expected ) but instead found NOT in CREATE TABLE SQL statement", "NOT"},
      {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 1024)",
       "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement", "PAGE"},
      {"CREATE TABLE t (a)", "Expected SQL data type but instead found ) in CREATE TABLE SQL statement", ")"},
      {"CREATE TABLE t (a INTEGER CHARCASE MIXED)",
       "Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement", "MIXED"},
      {"CREATE TABLE t (a INTEGER DEFAULT x)",
       "Expected default expression but instead found x in CREATE TABLE SQL statement", "x"},
      {"CREATE TABLE t (a INTEGER MAX (1))",
       "Expected maximum expression but instead found ( in CREATE TABLE SQL statement", "(1"},
      {"CREATE TABLE t (a INTEGER NOT 1)", "Expected NULL but instead found 1 in CREATE TABLE SQL statement",
       "1"},
      {"CREATE TABLE t (a INTEGER COMPRESS x)",
       "Expected Integer but instead found x in CREATE TABLE SQL statement", "x"},
      {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
       "Expected KEY but instead found ( in CREATE TABLE SQL statement", "(a)"},
      {"CREATE TABLE t (a INTEGER, UNIQUE KEY (a))",
       "Expected PRIMARY but instead found KEY in CREATE TABLE SQL statement", "KEY"},
      {"CREATE TABLE IF EXISTS t (a INTEGER)",
       "Expected NOT but instead found EXISTS in CREATE TABLE SQL statement", "EXISTS"},
      {"CREATE TABLE t (a INTEGER) TEXT INDEX (a)",
       "Expected end of statement but instead found TEXT in CREATE TABLE SQL statement", "TEXT"},
      {"CREATE TABLE t (a INTEGER TEXT (a))",
       "Expected INDEX but instead found ( in CREATE TABLE SQL statement", "(a)"},
      {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP 'x')",
       "Expected WORDS but instead found 'x' in CREATE TABLE SQL statement", "'x'"},
      {"CREATE TABLE t (a INTEGER INDEX PAGE 1024)",
       "Expected SIZE but instead found 1024 in CREATE TABLE SQL statement", "1024"},
      {"CREATE TABLE t (a INTEGER LAST 5)",
       "Expected AUTOINC but instead found 5 in CREATE TABLE SQL statement", "5"},
      {"CREATE TABLE t (a INTEGER NOBACKUP)",
       "Expected ) but instead found NOBACKUP in CREATE TABLE SQL statement", "NOBACKUP"},
      {"CREATE INDEX UNIQUE i ON t (a)", "Expected INDEX but instead found i in CREATE INDEX SQL statement",
       "i "},
      {"CREATE UNIQUE i ON t (a)", "Expected INDEX but instead found i in CREATE UNIQUE SQL statement", "i "},
      {"CREATE INDEX i t (a)", "Expected ON but instead found t in CREATE INDEX SQL statement", "t"},
      {"CREATE INDEX 'i' ON t (a)", "Expected index name but instead found 'i' in CREATE INDEX SQL statement",
       "'i'"},
      {"CREATE INDEX i ON t a", "Expected ( but instead found a in CREATE INDEX SQL statement", "a"},
      {"CREATE INDEX i ON t (a) COMPRESS SOME",
       "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found SOME in CREATE INDEX SQL statement",
       "SOME"},
      {"ALTER TABLE t ADD c INTEGER USER PATCH VERSION 1",
       "Expected MAJOR or MINOR but instead found PATCH in ALTER TABLE SQL statement", "PATCH"},
      {"ALTER TABLE t ADD c INTEGER AT x",
       "Expected Integer but instead found x in ALTER TABLE SQL statement", "x"},
      {"ALTER TABLE t ADD c", "Missing SQL data type in ALTER TABLE SQL statement", ""},
      {"ALTER TABLE t DROP PRIMARY (a)", "Expected KEY but instead found ( in ALTER TABLE SQL statement",
       "(a)"},
      {"ALTER TABLE t ADD c INTEGER, d INTEGER",
       "Expected end of statement but instead found d in ALTER TABLE SQL statement", "d "},
      {"EXPORT TABLE t TO 'f.txt'",
       "Expected file name but instead found 'f.txt' in EXPORT TABLE SQL statement", "'f.txt'"},
      {"EXPORT TABLE t f", "Expected TO but instead found f in EXPORT TABLE SQL statement", "f"},
      {"IMPORT TABLE t INTO f", "Expected FROM but instead found INTO in IMPORT TABLE SQL statement", "INTO"},
      {"IMPORT TABLE t FROM f WITH HEADERS DELIMITER '|'",
       "Expected end of statement but instead found DELIMITER in IMPORT TABLE SQL statement", "DELIMITER"},
      {"IMPORT TABLE t FROM f WITH TITLES",
       "Expected HEADERS but instead found TITLES in IMPORT TABLE SQL statement", "TITLES"},
      {"IMPORT TABLE t FROM f COLUMNS (a, 'b')",
       "Expected column name but instead found 'b' in IMPORT TABLE SQL statement", "'b'"},
      {"IMPORT TABLE t FROM f DATE \"dd/mm\"",
       "Expected date format string but instead found \"dd/mm\" in IMPORT TABLE SQL statement", "\"dd"},
      {"IMPORT TABLE t FROM f TIME x",
       "Expected time format string but instead found x in IMPORT TABLE SQL statement", "x"},
      {"EXPORT TABLE t TO f DELIMITER 5",
       "Expected NULL, String expression but instead found 5 in EXPORT TABLE SQL statement", "5"},
      {"RENAME TABLE a b", "Expected TO but instead found b in RENAME TABLE SQL statement", "b"},
      {"COMMIT FLUSH WORK", "Expected end of statement but instead found WORK in COMMIT SQL statement",
       "WORK"},
      {"ROLLBACK FLUSH", "Expected end of statement but instead found FLUSH in ROLLBACK SQL statement",
       "FLUSH"},
      {"START TRANSACTION WITH a,", "Missing table name in START TRANSACTION SQL statement", ""},
      {"DROP INDEX t.", "Missing index name in DROP INDEX SQL statement", ""},
      {"EMPTY TABLE IF t", "Expected EXISTS but instead found t in EMPTY TABLE SQL statement", "t"},
      {"OPTIMIZE TABLE t ON 'i'", "Expected index name but instead found 'i' in OPTIMIZE TABLE SQL statement",
       "'i'"},
      {"VERIFY TABLE [a..b]", "Expected table name but instead found [a..b] in VERIFY TABLE SQL statement",
       "[a"},
      {"VERIFY TABLE db\\", "Missing table name in VERIFY TABLE SQL statement", ""},
  };
  // Each row is prepared on its own, and the failing text is streamed into the checks so that a
  // broken row can be told from its neighbours.
  for (const Case& c : cases) {
    // PrepareError hands the error back instead of letting it escape; code 0 means that the
    // prepare succeeded.
    const TSqlError error = PrepareError(c.text);
    // A null message marks a text that must prepare without error, here a parameter in WHERE
    // followed by ORDER BY. The continue must come before the lines below, because building a
    // std::string from the null marker would be undefined behaviour.
    if (c.message == nullptr) {
      EXPECT_EQ(error.Code, 0) << c.text << ": " << error.Text;
      continue;
    }
    const std::string text = c.text;
    // The empty marker needs its own branch, since find("") would answer 0, the start of the text.
    // For "(SELECT * FROM t", 16 characters long, the offset is 16 and the expected column 17; for
    // "DROP VIEW v" the marker is found at 5 and the expected column is 6.
    const size_t at = std::string(c.at).empty() ? text.size() : text.find(c.at);
    // A marker that is not in its text is a mistake in the table. Without this stop, npos would
    // turn into a meaningless expected column. Being fatal, it also skips the rows that follow.
    ASSERT_NE(at, std::string::npos) << c.text;
    EXPECT_EQ(error.Code, 11949) << c.text;
    EXPECT_EQ(error.Message, c.message) << c.text;
    // None of the texts contains a line break, so the line stays 1 and the position is carried by
    // the column alone.
    EXPECT_EQ(error.Line, 1) << c.text;
    // The offset is zero-based and columns are one-based, hence the added 1.
    EXPECT_EQ(error.Column, static_cast<int32_t>(at) + 1) << c.text;
    EXPECT_EQ(error.Database, DatabaseName()) << c.text;
  }
}

// A callback records the rights asked for while statements are prepared. Nothing in the list is
// executed, so the same table can serve statements that would otherwise empty, alter or rename it.
TEST_F(StatementKinds, PrepareAsksForTheRightOfTheStatementKind) {
  // INSERT, UPDATE and DELETE open their table at prepare, through the engine's own index files.
  InstallSharedIndexFile();
  // One INTEGER field named a is enough, because the column names used by the UPDATE, ALTER and
  // CREATE INDEX texts below refer to a.
  std::vector<TFieldDefinition> fields(1);
  fields[0].FieldNum = 1;
  fields[0].FieldName = "a";
  fields[0].DataType = dtInteger;
  // The table is closed as soon as it is created, so this test keeps no cursor of its own on it
  // while the statements are prepared.
  directory->CloseDataTable(directory->CreateDataTable(CutTableName("t"), TNewTableParams(), fields));
  std::vector<int32_t> asked;
  // The lambda holds references to the local list, so it has to be removed from the session before
  // this function ends. It grants a right by returning and refuses it by raising an error, which
  // it does for drDrop alone.
  session.SetCheckRightsCallback(nullptr, [&](TClientData*, TDataDirectory& checked, int32_t right) {
    EXPECT_EQ(&checked, directory);
    asked.push_back(right);
    if (right == drDrop)
      RaiseError(11288, TErrorContext{});
  });
  // Several kinds share a right: EXPORT reads, IMPORT inserts, EMPTY deletes, and creating an
  // index asks for the same right as creating a table. The four upkeep statements ask for
  // drMaintain. DROP TABLE is left for the end of the test, because the callback refuses its
  // right.
  const std::pair<const char*, int32_t> cases[] = {
      {"SELECT * FROM t", drRead},
      {"EXPORT TABLE t TO f", drRead},
      {"INSERT INTO t VALUES (1)", drInsert},
      {"IMPORT TABLE t FROM f", drInsert},
      {"UPDATE t SET a = 1", drUpdate},
      {"DELETE FROM t", drDelete},
      {"EMPTY TABLE t", drDelete},
      {"CREATE TABLE t (a INTEGER)", drCreate},
      {"CREATE INDEX i ON t (a)", drCreate},
      {"ALTER TABLE t DROP a", drAlter},
      {"OPTIMIZE TABLE t", drMaintain},
      {"VERIFY TABLE t", drMaintain},
      {"REPAIR TABLE t", drMaintain},
      {"UPGRADE TABLE t", drMaintain},
      {"RENAME TABLE t TO u", drRename},
  };
  for (const auto& [text, right] : cases) {
    // The list must be emptied before the prepare, or the rights of the previous rows would still
    // be in it.
    asked.clear();
    Prepare(text);
    // Comparing the whole list checks the number of requests as well as the right: one prepare
    // must ask exactly once. The braces build a one-element list holding the right, not a list of
    // that size.
    EXPECT_EQ(asked, std::vector<int32_t>{right}) << text;
  }
  // Transaction statements name no table here and must prepare without asking for a right. COMMIT
  // and ROLLBACK prepare although no transaction is open, since START TRANSACTION is prepared but
  // not run.
  for (const char* text : {"START TRANSACTION", "COMMIT", "ROLLBACK"}) {
    asked.clear();
    Prepare(text);
    EXPECT_TRUE(asked.empty()) << text;
  }
  // A refused right fails the prepare, and the statement never runs.
  TQueryStatement& refused = NewStatement();
  // The error raised inside the callback must come out of PrepareStatement with its own code,
  // 11288, not wrapped as a parse error.
  EXPECT_EQ(test::CatchSqlError([&] { refused.PrepareStatement("DROP TABLE t"); }).Code, 11288);
  TDataCursor* result = nullptr;
  std::string plan;
  // Running after the refusal gives 11950 rather than 11288: the statement counts as not prepared,
  // so execution is stopped without asking for the right again.
  EXPECT_EQ(test::CatchSqlError([&] { refused.ExecuteStatement(result, {}, false, plan); }).Code, 11950);
  // The empty callback replaces the lambda while the local list it refers to still exists.
  session.SetCheckRightsCallback(nullptr, {});
}

// A caller may pass the line and column where its text begins, for instance a statement cut out of
// a longer script, and errors are then given in the caller's coordinates.
TEST_F(StatementKinds, PositionsCountFromTheCallersOffsets) {
  TQueryStatement& statement = NewStatement();
  const TSqlError error = test::CatchSqlError(
      [&] { statement.PrepareStatement("SELECT *\r\n  FROM t\r\n  WHERE a = 1 x", 10, 5); });
  EXPECT_EQ(error.Message, "Expected end of statement but instead found x in SELECT SQL statement");
  EXPECT_EQ(error.Line, 12);
  EXPECT_EQ(error.Column, 15);
  // Text is the full report: the engine's prefix and code, the bare Message, and the same line and
  // column as the fields.
  EXPECT_EQ(
      error.Text,
      "QORVAN Engine Error # 11949 SQL parsing error - Expected end of statement but instead found x in "
      "SELECT SQL statement at line 12, column 15");

  // Here the error is on the first line, so the starting column does apply. The x is taken as the
  // correlation name of t, which leaves y as the surplus word.
  const TSqlError first =
      test::CatchSqlError([&] { NewStatement().PrepareStatement("SELECT * FROM t x y", 3, 7); });
  EXPECT_EQ(first.Line, 3);
  // The y has zero-based offset 18, and the text's first character is itself column 7, so no
  // further 1 is added: 7 + 18 = 25.
  EXPECT_EQ(first.Column, 7 + 18);
}

TEST_F(StatementKinds, SemicolonEndsTheStatementAndTheRestIsNotRead) {
  // The tail holds an apostrophe that opens a string and does not close it, so reading past the
  // semicolon would meet an unfinished literal.
  TDataQuery& tree = Tree("DELETE FROM t WHERE a = 1 ; this 'is never read");
  // The kept text includes the semicolon and stops there, without the blank after it.
  EXPECT_EQ(tree.StatementText(), "DELETE FROM t WHERE a = 1 ;");
  // Leading blanks, the trailing comment and the line break are cut from the kept text, while the
  // letter case stays as written.
  EXPECT_EQ(Tree("  select a from t -- end\r\n").StatementText(), "select a from t");
}

// The text has no clause for any of these settings, so the values come from the tree itself.
// Changing a default alters the result of statements that leave the clause out; EXPORT TABLE
// without a DATE clause, for example, writes 2026-01-31.
TEST_F(StatementKinds, ANewTreeHoldsTheDefaults) {
  TDataQuery& tree = Tree("SELECT * FROM t");
  EXPECT_EQ(tree.FTopRows, -1);
  EXPECT_EQ(tree.FIndexPageSize, 4096);
  EXPECT_EQ(tree.FBlobBlockSize, 512);
  EXPECT_EQ(tree.FUserMajorVersion, 1);
  EXPECT_EQ(tree.FUserMinorVersion, 0);
  EXPECT_EQ(tree.FDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(tree.FTimeFormat, "hh:mm:ss.zzz ampm");
  EXPECT_EQ(tree.FDecSeparator, '.');
  EXPECT_EQ(tree.FLastAutoInc, -1);
  EXPECT_EQ(tree.MaxNumOfRows(), -1);
}

TEST_F(StatementKinds, RowLimitReachesOnlySelects) {
  TQueryStatement& select = NewStatement();
  // Values set before the prepare are kept by the statement, as no tree exists yet, and must show
  // up in the tree that the prepare builds.
  select.SetMaxNumOfRows(10);
  select.SetWantLiveResult(true);
  select.PrepareStatement("SELECT * FROM t");
  EXPECT_EQ(select.DataQuery()->MaxNumOfRows(), 10);
  EXPECT_TRUE(select.DataQuery()->WantLiveResult());
  // Once the tree exists, a new limit has to reach it directly, without another prepare.
  select.SetMaxNumOfRows(20);
  EXPECT_EQ(select.DataQuery()->MaxNumOfRows(), 20);

  TQueryStatement& remove = NewStatement();
  remove.SetMaxNumOfRows(10);
  // The limit of 10 must not reach a DELETE, whose tree keeps the default of -1. The live-result
  // flag is true here although the caller did not set it on this statement.
  remove.ParseStatement("DELETE FROM t");
  EXPECT_EQ(remove.DataQuery()->MaxNumOfRows(), -1);
  EXPECT_TRUE(remove.DataQuery()->WantLiveResult());
}

TEST_F(StatementKinds, TooManyParametersIsAParseError) {
  std::string text = "SELECT * FROM t WHERE a IN (?";
  // The text starts with one ?, so counting from 1 adds 1023 more and reaches 1024 exactly.
  for (int i = 1; i < 1024; ++i)
    text += ",?";
  // The closing parenthesis goes onto a temporary copy, so that the list in text stays open for
  // one more parameter below.
  EXPECT_EQ(Prepare(text + ")").ParametersCount(), 1024);
  const TSqlError error = PrepareError(text + ",?)");
  EXPECT_EQ(error.Code, 11949);
  EXPECT_EQ(error.Message, "Too many parameters (at most 1024) in SELECT SQL statement");
  // The added comma sits at offset text.size() and the ? one further, which is column size + 2.
  // The text is 29 + 2 * 1023 = 2075 characters long, so the error points at column 2077.
  EXPECT_EQ(error.Column, static_cast<int32_t>(text.size()) + 2);
}

TEST_F(StatementKinds, OnlyASuccessfulPrepareRunsAndOnlyOnce) {
  TQueryStatement& failed = NewStatement();
  // The surplus x fails the parse after START TRANSACTION has been recognised, so the statement
  // object has seen a complete, runnable kind before the error.
  EXPECT_EQ(test::CatchSqlError([&] { failed.PrepareStatement("START TRANSACTION x"); }).Code, 11949);
  TDataCursor* result = nullptr;
  std::string plan;
  const test::TSqlError run = test::CatchSqlError([&] { failed.ExecuteStatement(result, {}, false, plan); });
  EXPECT_EQ(run.Message, "The statement has not been prepared");
  // The refused run must have no effect on the database: no transaction may have been opened.
  EXPECT_FALSE(directory->InTransaction());
  // A failed prepare uses up the object too. Even a good text is refused now, so a caller that
  // wants to retry needs a new statement.
  EXPECT_EQ(test::CatchSqlError([&] { failed.PrepareStatement("START TRANSACTION"); }).Message,
            "The statement has already been prepared");
  TQueryStatement& prepared = Prepare("COMMIT");
  EXPECT_EQ(test::CatchSqlError([&] { prepared.PrepareStatement("ROLLBACK"); }).Code, 11950);
  // The refused second prepare must leave the first one in place: the statement is still the
  // COMMIT, not the ROLLBACK.
  EXPECT_EQ(prepared.StatementType(), sqlCommit);
}

TEST_F(StatementKinds, SubSelectNestingIsBounded) {
  // Builds a SELECT holding depth sub-selects, one inside the other. Depth 1 gives "SELECT a FROM
  // t WHERE a IN (SELECT a FROM t)"; each further level adds one opening and one closing
  // parenthesis.
  const auto nested = [](int depth) {
    std::string text = "SELECT a FROM t WHERE a IN (";
    for (int i = 1; i < depth; ++i)
      text += "SELECT a FROM t WHERE a IN (";
    text += "SELECT a FROM t" + std::string(static_cast<size_t>(depth), ')');
    return text;
  };
  // 64 levels are the deepest accepted. The outermost tree lists just its direct sub-select, so
  // the count is 1 and not 64.
  EXPECT_EQ(Tree(nested(64)).SubQueries().size(), 1u);
  const std::string deepest = nested(65);
  const test::TSqlError error = PrepareError(deepest);
  EXPECT_EQ(error.Code, 11949);
  EXPECT_EQ(error.Message, "Invalid expression SELECT found  in SELECT SQL statement");
  // The innermost SELECT is the one refused, and rfind locates it. Before it stand 65 openings of
  // 28 characters, so its offset is 1820 and the column 1821.
  EXPECT_EQ(error.Column, static_cast<int32_t>(deepest.rfind("SELECT")) + 1);
  // Far deeper texts fail the same way instead of exhausting the stack.
  EXPECT_EQ(PrepareError(nested(20000)).Code, 11949);
}

TEST_F(StatementKinds, ResetStatementCannotBePreparedAgain) {
  TQueryStatement& statement = Prepare("SELECT * FROM t");
  statement.Reset();
  // Reset drops the tree, so pointers taken from DataQuery() earlier must not be used after it.
  EXPECT_EQ(statement.DataQuery(), nullptr);
  // Reset does not make the object new again: a text that prepared well before is refused with
  // 11950, the code used for a second prepare.
  EXPECT_EQ(test::CatchSqlError([&] { statement.PrepareStatement("SELECT * FROM t"); }).Code, 11950);
}

} // namespace statement_kinds_test
} // namespace qorvan

namespace qorvan {
namespace statement_kinds_test {

// Inside the database server a table name reaches only the databases the server serves: a database
// part is a database name, never a folder, and nothing leaves the database's folder.
class ServerSessionNames : public test::SqlFixture {
protected:
  // As a member of the derived class it is created after the base fixture and destroyed before it,
  // so server mode covers the whole test body and ends while the session still exists.
  const test::ServerEngine server;
};

TEST_F(ServerSessionNames, PathFormsAreRefused) {
  // Without server mode the refusals below would prove nothing, so the test stops here if the
  // session is not a server session.
  ASSERT_TRUE(session.IsServer());
  // A table without a database part gets the session's database, db; the next line gets its
  // database from the part before the backslash.
  EXPECT_EQ(Tree("SELECT * FROM t").MasterSourceTable()->DirectoryName(), "db");
  EXPECT_EQ(Tree("SELECT * FROM other\\t").MasterSourceTable()->DirectoryName(), "other");
  struct Case {
    const char* text;
    // The name as the message quotes it, with its quotes or brackets. For a two-part name this is
    // the database part alone.
    const char* found;
  };
  // The forms tried are a relative path as table name, an absolute folder and a parent folder as
  // database part, and a path in the table list of START TRANSACTION, which must be checked like
  // any other table name.
  const Case cases[] = {
      {"SELECT * FROM \"../secret\"", "\"../secret\""},
      {"SELECT * FROM \"/etc\"\\passwd", "\"/etc\""},
      {"DELETE FROM [..]\\t", "[..]"},
      {"START TRANSACTION WITH \"a/b\"", "\"a/b\""},
  };
  for (const Case& c : cases) {
    const test::TSqlError error = PrepareError(c.text);
    EXPECT_EQ(error.Code, 11949) << c.text;
    // Only the start of the message is compared, because its end names the statement kind, which
    // differs between these rows.
    EXPECT_NE(error.Message.find("Expected table name but instead found " + std::string(c.found)),
              std::string::npos)
        << error.Message;
  }
}

} // namespace statement_kinds_test
} // namespace qorvan
