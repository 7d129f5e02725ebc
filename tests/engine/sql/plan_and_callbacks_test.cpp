// Plans (header, footer, wrapping, no password), the SQL trigger hook and parameter values.

#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "tests/engine/sql/sql_fixture.h"

#include <algorithm>
#include <regex>

namespace qorvan {
namespace plan_and_callbacks_test {

using test::SqlFixture;

// Runs statements through the SqlFixture helpers and checks the plan they produce, the masking and
// wrapping of plan text, the callback called after a statement, and the copying of parameter
// values into a prepared statement. Plans are read both as one string and as the lines the
// statement keeps. The parameter tests lay out raw record buffers by hand, pass them with field
// definitions to SetStatementParameters and inspect the resulting tokens without executing the
// statement. The trigger callback is set on the engine, not on a statement, so the fixture clears
// it when a test ends.
class PlanAndCallbacks : public SqlFixture {
protected:
  // A test's callback may capture its local variables by reference, so it must not stay installed
  // once the test body is gone.
  ~PlanAndCallbacks() override { DataEngine().Hooks().SetSQLTriggerCallback({}); }
};

TEST_F(PlanAndCallbacks, PlanHeaderAndFooter) {
  std::string plan;
  // The line break and blanks after the comment are there to be trimmed: the expected plan goes
  // from "-- begins" straight to its own blank line.
  ASSERT_EQ(Run("START TRANSACTION  -- begins\r\n   ", &plan).Code, 0);
  const std::string rule(80, '=');
  const std::string expected = rule + "\r\nSQL statement (Executed with 4.43 Build 1)\r\n" + rule +
                               "\r\n\r\nSTART TRANSACTION  -- begins\r\n\r\n" + rule +
                               "\r\n>>>>> 0 rows affected in 0 seconds\r\n" + rule + "\r\n";
  // The elapsed time differs from run to run, so it is replaced by a fixed 0 before the
  // comparison.
  EXPECT_EQ(std::regex_replace(plan, std::regex("in [0-9.,]+ seconds"), "in 0 seconds"), expected);
  // Nine lines: three for the header, the statement between two blank lines, and three for the
  // footer.
  EXPECT_EQ(statements.back()->Plan().size(), 9u);
  // Without a plan asked for, none is made.
  std::string none = "x";
  // Also ends the transaction opened above, so that START TRANSACTION can run again below.
  ASSERT_EQ(Run("COMMIT", &none).Code, 0);
  EXPECT_FALSE(none.empty());
  TDataCursor* result = nullptr;
  std::string text = "x";
  TQueryStatement& statement = Prepare("START TRANSACTION");
  // The false argument asks for no plan. The text starts as "x" to show that the run empties it
  // instead of leaving the old content.
  statement.ExecuteStatement(result, {}, false, text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(statement.Plan().empty());
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(Run("ROLLBACK").Code, 0);
}

TEST_F(PlanAndCallbacks, PlansNeverShowAPassword) {
  InstallSharedIndexFile();
  ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)").Code, 0);
  ASSERT_EQ(Run("CREATE TABLE u (b INTEGER)").Code, 0);
  // The second password holds a doubled quote, so a mask that stopped at the first inner quote
  // would leave "secret" readable. The extra blank and the line break check that the keywords are
  // still recognised across them.
  TQueryStatement& statement = Prepare("SELECT a FROM t WHERE a IN (SELECT b FROM u ENCRYPTED WITH 'inner') "
                                       "ENCRYPTED  WITH\r\n'top''secret'");
  TDataCursor* result = nullptr;
  std::string plan;
  test::TSqlError error = test::CatchSqlError([&] { statement.ExecuteStatement(result, {}, true, plan); });
  EXPECT_EQ(error.Code, 0);
  std::string lines;
  // Joining with a bare "\n" keeps the ends of plan lines distinct from a "\r\n" lying inside one
  // of them.
  for (const std::string& line : statement.Plan())
    lines += line + "\n";
  EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("inner"), std::string::npos) << lines;
  // Both passwords are there, masked (the long first line wraps before the second one).
  EXPECT_NE(lines.find("ENCRYPTED WITH '*****') ENCRYPTED"), std::string::npos) << lines;
  // The line break written in the statement stays inside its plan line, and the "\n" after the
  // mask is the one added by the loop.
  EXPECT_NE(lines.find("WITH\r\n'*****'\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Sub-query"), std::string::npos) << lines;
}

TEST_F(PlanAndCallbacks, NestedQueriesWriteTheirOwnHeadersFirst) {
  InstallSharedIndexFile();
  ASSERT_EQ(Run("CREATE TABLE t (a INTEGER)").Code, 0);
  ASSERT_EQ(Run("CREATE TABLE u (b INTEGER)").Code, 0);
  TQueryStatement& statement = Prepare("SELECT a FROM t UNION ALL SELECT b FROM u   ");
  TDataCursor* result = nullptr;
  std::string plan;
  EXPECT_EQ(test::CatchSqlError([&] { statement.ExecuteStatement(result, {}, true, plan); }).Code, 0);
  const std::string statementRule(80, '='), nestedRule(80, '-');
  // The merged query's header and tables come directly after the statement's text, before anything
  // about the first query. The blanks at the end of the statement are gone from both copies of the
  // text.
  const std::vector<std::string> expected = {statementRule,
                                             "SQL statement (Executed with 4.43 Build 1)",
                                             statementRule,
                                             "",
                                             "SELECT a FROM t UNION ALL SELECT b FROM u",
                                             "",
                                             nestedRule,
                                             "UNION ALL query",
                                             nestedRule,
                                             "",
                                             "SELECT b FROM u",
                                             "",
                                             "Tables Involved",
                                             "---------------",
                                             "",
                                             "u (u) table opened shared, has 0 rows",
                                             ""};
  const std::vector<std::string>& lines = statement.Plan();
  // Guards the iterator range and the indexes counted from the end below, which would be out of
  // bounds on a shorter plan.
  ASSERT_GT(lines.size(), expected.size() + 3);
  EXPECT_EQ(
      std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
      expected);
  // The merged query's footer, then the first query's own sections, then the statement's footer.
  const auto footer =
      std::find(lines.begin() + static_cast<std::ptrdiff_t>(expected.size()), lines.end(), nestedRule);
  ASSERT_NE(footer, lines.end());
  // Searching from the footer onwards makes the order part of the check: the line for t counts
  // only if it follows the merged query.
  const auto own = std::find(footer, lines.end(), "t (t) table opened shared, has 0 rows");
  EXPECT_NE(own, lines.end());
  EXPECT_EQ(lines[lines.size() - 3], statementRule);
  // rfind from position 0 tests for a prefix, leaving out the elapsed time that follows.
  EXPECT_EQ(lines[lines.size() - 2].rfind(">>>>> 0 rows affected in ", 0), 0u) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), statementRule);
}

TEST_F(PlanAndCallbacks, MaskingCases) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // The mask has five asterisks whatever the password's length. A comment between the keywords
  // does not hide them, and a literal left open is closed before its line break. The words inside
  // a string literal or a bracketed name are not keywords, so those statements come back
  // unchanged.
  const Case cases[] = {
      {"SELECT * FROM t ENCRYPTED WITH 'pw'", "SELECT * FROM t ENCRYPTED WITH '*****'"},
      {"select * from t encrypted /* c */ with 'a''b' TOP 1",
       "select * from t encrypted /* c */ with '*****' TOP 1"},
      {"CREATE TABLE t (a INTEGER ENCRYPTED WITH 'x\r\n",
       "CREATE TABLE t (a INTEGER ENCRYPTED WITH '*****'\r\n"},
      {"SELECT 'ENCRYPTED WITH' FROM t WHERE a = 'pw'", "SELECT 'ENCRYPTED WITH' FROM t WHERE a = 'pw'"},
      {"SELECT * FROM [ENCRYPTED] WITH 'pw'", "SELECT * FROM [ENCRYPTED] WITH 'pw'"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskStatementPasswords(c.text), c.masked) << c.text;
}

TEST_F(PlanAndCallbacks, PlanLinesWrapAtEightyColumns) {
  const std::string unbroken(200, 'x');
  // With no blank, comma or hyphen there is nowhere to break, so the text stays whole even at 200
  // columns.
  EXPECT_EQ(WrapPlanText(unbroken), unbroken);
  std::string words;
  // Cycles through the three break characters: "word0, word1 word2-word3, " and so on, 284
  // characters in all, which need at least four lines of 80.
  for (int i = 0; i < 40; ++i)
    words += "word" + std::to_string(i) + (i % 3 == 0 ? ", " : i % 3 == 1 ? " " : "-");
  const std::string wrapped = WrapPlanText(words);
  size_t start = 0;
  int lines = 0;
  std::string joined;
  // Takes the wrapped text apart at each "\r\n"; the last line has none after it and ends the
  // loop.
  while (start <= wrapped.size()) {
    const size_t end = wrapped.find("\r\n", start);
    const std::string line =
        wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_NE(line.front(), ' ');
    // The break character stays at the end of the line it ends.
    if (end != std::string::npos) {
      EXPECT_TRUE(line.back() == ' ' || line.back() == ',' || line.back() == '-') << line;
    }
    joined += line;
    ++lines;
    if (end == std::string::npos)
      break;
    start = end + 2;
  }
  EXPECT_GT(lines, 3);
  std::string withoutBlanks = words, joinedWithoutBlanks = joined;
  // Wrapping drops blanks that follow a break, so both texts are compared without blanks; every
  // other character must survive in order.
  std::erase(withoutBlanks, ' ');
  std::erase(joinedWithoutBlanks, ' ');
  EXPECT_EQ(joinedWithoutBlanks, withoutBlanks);
  // Never inside quotes: a line longer than 80 columns without a break before them ends at its first
  // break after them, and the rest wraps again.
  const std::string quoted = "The expression: a = '" + std::string(30, 'q') + " " + std::string(60, 'q') +
                             "' end " + std::string(75, 'r') + " s";
  // The quoted part alone takes 93 columns, so its line runs to 94 with the blank after it. The
  // next line is "end ", 75 letters and a blank, exactly 80, which leaves "s" by itself.
  EXPECT_EQ(WrapPlanText(quoted), "The expression: a = \r\n'" + std::string(30, 'q') + " " +
                                      std::string(60, 'q') + "' \r\nend " + std::string(75, 'r') + " \r\ns");
  // A break character in column 80 is the last one a line can end with; one in column 81 is not,
  // and the blanks after a break go.
  const std::string eighty = std::string(40, 'a') + " " + std::string(38, 'b') + " " + "  c d";
  // 40 + 1 + 38 puts the second blank in column 80, so the first line is full there and the two
  // further blanks are dropped.
  EXPECT_EQ(WrapPlanText(eighty), std::string(40, 'a') + " " + std::string(38, 'b') + " \r\nc d");
  const std::string eightyOne = std::string(40, 'a') + " " + std::string(39, 'b') + " " + "c d";
  // With 39 letters the second blank falls in column 81, so the break goes back to the one in
  // column 41.
  EXPECT_EQ(WrapPlanText(eightyOne), std::string(40, 'a') + " \r\n" + std::string(39, 'b') + " c d");
  // Line breaks already in the text are kept.
  EXPECT_EQ(WrapPlanText("first\r\nsecond"), "first\r\nsecond");
}

TEST_F(PlanAndCallbacks, SqlTriggerGetsTheWholeTextAndItsFailureIs11316) {
  std::string seen;
  uint8_t type = 0;
  // Copies what it is given into the locals above, so the checks can be made after the run.
  DataEngine().Hooks().SetSQLTriggerCallback([&](TDataSession*, TDataDirectory* dir, uint8_t statementType,
                                                 const std::string& sql, double, int32_t) {
    EXPECT_EQ(dir, directory);
    seen = sql;
    type = statementType;
  });
  ASSERT_EQ(Run("/* opening */ START TRANSACTION -- why").Code, 0);
  EXPECT_EQ(seen, "/* opening */ START TRANSACTION -- why");
  EXPECT_EQ(type, sqlStartTransaction);
  // An exception leaving the callback becomes the statement's error, with the exception's own
  // message at the end of the text.
  DataEngine().Hooks().SetSQLTriggerCallback([](TDataSession*, TDataDirectory*, uint8_t, const std::string&,
                                                double,
                                                int32_t) { throw std::runtime_error("hook failed"); });
  const test::TSqlError error = Run("COMMIT");
  EXPECT_EQ(error.Code, 11316);
  EXPECT_EQ(error.Text,
            "QORVAN Engine Error # 11316 An error occurred during an SQL trigger on the database '" +
                DatabaseName() + "' - hook failed");
  // The commit itself ran before the trigger.
  EXPECT_FALSE(directory->InTransaction());
}

// Parameters: definitions over a record buffer, copied into the parameter tokens in marker order.
class Parameters : public SqlFixture {
protected:
  void SetUp() override {
    // The base set-up must come first, since the table is created through the fixture.
    SqlFixture::SetUp();
    InstallSharedIndexFile();
    ASSERT_EQ(Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER)").Code, 0);
  }
  static TFieldDefinition Definition(uint8_t type, uint8_t subType, uint16_t size, uint16_t offset) {
    TFieldDefinition definition;
    definition.DataType = type;
    definition.SubType = subType;
    definition.DataSize = size;
    definition.Offset = offset;
    return definition;
  }
  // A memo or BLOB slot: flag, length, address.
  static void PutBlob(std::vector<uint8_t>& buffer, uint16_t offset, const std::string& bytes) {
    buffer[offset] = 1;
    PutFixed32(buffer.data() + offset + 1, static_cast<uint32_t>(bytes.size()));
    // The slot stores only the address, so the string passed in must outlive each use of the
    // buffer. The address is copied with memcpy because its position need not be aligned for a
    // pointer.
    const char* address = bytes.data();
    std::memcpy(buffer.data() + offset + 5, &address, sizeof address);
  }
};

TEST_F(Parameters, ValuesNullsAndUnsetMarkers) {
  TQueryStatement& statement = Prepare("SELECT * FROM t WHERE a = ? AND b = ? AND c = ?");
  // Each slot is a flag byte followed by its value: the integer takes bytes 0 to 4 and the text
  // bytes 5 to 11, which fills the 12-byte buffer exactly.
  const TFieldDefinition integer = Definition(dtInteger, stPlain, 4, 0);
  const TFieldDefinition text = Definition(dtString, stPlain, 6, 5);
  std::vector<uint8_t> buffer(12, 0);
  buffer[0] = 1;
  PutFixed32(buffer.data() + 1, 42);
  buffer[5] = 0; // null
  // Two definitions for three markers are accepted; the marker left over is null and has no type,
  // whereas a null value that was passed keeps its type.
  ASSERT_EQ(statement.SetStatementParameters({{&integer, &text}, buffer}), 0);
  const auto& tokens = statement.ConstantParameters();
  EXPECT_FALSE(tokens[0]->IsNull);
  EXPECT_EQ(tokens[0]->DataType, dtInteger);
  EXPECT_EQ(tokens[0]->DataSize(), 4);
  EXPECT_EQ(GetFixed32(tokens[0]->Value()), 42u);
  EXPECT_TRUE(tokens[1]->IsNull);
  EXPECT_EQ(tokens[1]->DataType, dtString);
  EXPECT_TRUE(tokens[2]->IsNull);
  EXPECT_EQ(tokens[2]->DataType, 0);
}

TEST_F(Parameters, MemoAndBlobValuesAreCopiedFromTheirAddress) {
  TQueryStatement& statement = Prepare("SELECT * FROM t WHERE a = ? AND b = ?");
  const TFieldDefinition memo = Definition(dtBlob, stMemo, 0, 0);
  const TFieldDefinition blob = Definition(dtBlob, stPlain, 0, 20);
  std::vector<uint8_t> buffer(40, 0);
  // The explicit length keeps the zero byte in the middle, where a plain C string would end.
  const std::string longer = "a much longer memo text", shorter = "hello", bytes("\x01\x00\x02", 3);
  PutBlob(buffer, 0, longer);
  PutBlob(buffer, 20, bytes);
  statement.SetStatementParameters({{&memo, &blob}, buffer});
  // Reuses the same slot with a shorter value, so the second call must also shrink the token and
  // not leave the tail of the first memo.
  PutBlob(buffer, 0, shorter);
  statement.SetStatementParameters({{&memo, &blob}, buffer});
  const TExpToken& memoToken = *statement.ConstantParameters()[0];
  // A memo gains a closing zero, 5 + 1 bytes here, while the BLOB below keeps its 3 bytes as they
  // are.
  ASSERT_EQ(memoToken.DataSize(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memoToken.Value()), 6), std::string("hello\0", 6));
  const TExpToken& blobToken = *statement.ConstantParameters()[1];
  ASSERT_EQ(blobToken.DataSize(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(blobToken.Value()), 3), bytes);
}

TEST_F(Parameters, SlotsOutsideTheBlockAreRefused) {
  TQueryStatement& statement = Prepare("SELECT * FROM t WHERE a = ?");
  struct Case {
    TFieldDefinition definition;
    size_t bufferSize;
    const char* message;
  };
  const std::string outside = "Parameter 1 lies outside the parameter block";
  // A slot needs its flag byte plus its size. At offset 8 an integer ends at 8 + 1 + 4 = 13,
  // beyond 12, while at offset 7 it ends exactly at 12. In the 70000-byte buffers the limit is the
  // end position itself: 65535 is accepted and 65536 refused. A memo slot needs room for flag,
  // length and address although its DataSize is 0. A null message marks a case that must be
  // accepted.
  const Case cases[] = {
      {Definition(dtInteger, stPlain, 4, 8), 12, outside.c_str()},
      {Definition(dtInteger, stPlain, 4, 7), 12, nullptr},
      {Definition(dtInteger, stPlain, 4, 65531), 70000, outside.c_str()},
      {Definition(dtInteger, stPlain, 4, 65530), 70000, nullptr},
      {Definition(dtBlob, stMemo, 0, 0), 8, outside.c_str()},
  };
  for (const Case& c : cases) {
    // All flags are zero, so every value is null: the position is checked even when there is
    // nothing to read.
    std::vector<uint8_t> buffer(c.bufferSize, 0);
    const test::TSqlError error = test::CatchSqlError([&] {
      statement.SetStatementParameters({{&c.definition}, buffer});
    });
    if (c.message == nullptr) {
      EXPECT_EQ(error.Code, 0) << error.Text;
    } else {
      EXPECT_EQ(error.Code, 11950);
      EXPECT_EQ(error.Message, c.message);
    }
  }
  // Large enough for the whole BLOB slot, so the refusal comes from its content and not from its
  // position.
  std::vector<uint8_t> buffer(16, 0);
  const TFieldDefinition blob = Definition(dtBlob, stPlain, 0, 0);
  buffer[0] = 1;
  PutFixed32(buffer.data() + 1, 10); // ten bytes at no address
  EXPECT_EQ(test::CatchSqlError([&] {
              statement.SetStatementParameters({{&blob}, buffer});
            }).Message,
            "Parameter 1 holds an invalid BLOB value");
  const TFieldDefinition integer = Definition(dtInteger, stPlain, 4, 0);
  // All 1025 definitions share one valid slot, so only their number, one above the limit, can
  // cause the refusal.
  std::vector<const TFieldDefinition*> many(1025, &integer);
  EXPECT_EQ(test::CatchSqlError([&] {
              statement.SetStatementParameters({many, buffer});
            }).Message,
            "A statement takes at most 1024 parameters");
}

} // namespace plan_and_callbacks_test
} // namespace qorvan
