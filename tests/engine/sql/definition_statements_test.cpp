// Definition and maintenance statements on a real folder: the tables they create and change as the
// table layer reads them back, the rows they report, IF [NOT] EXISTS, and the errors at their positions.

#include "engine/index/index_file_format.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/sql/sql_fixture.h"

#include <filesystem>

namespace qorvan {
namespace definition_statements_test {

// Runs definition and maintenance statements against a real folder and then reopens the table
// through a TDataCursor to see what was stored. Layout and Keys turn fields and index keys into
// short strings, so that one comparison covers names, order and numbering. Cursors made by Open
// stay in a list and keep their table in use, so CloseAll has to run before the next statement
// that changes that table. Refused statements are checked by code, often with message and
// position, and then by what they left on disk.
class DefinitionStatements : public test::SqlFixture {
protected:
  DefinitionStatements() { InstallSharedIndexFile(); }
  // The table opened shared; freed by the fixture before the directory closes.
  TDataCursor& Open(const std::string& name) {
    // The list holds pointers, so a returned reference stays valid when later calls make the list
    // grow. It ends with CloseAll, as do references to definitions taken from the cursor.
    cursors.push_back(std::make_unique<TDataCursor>(*directory));
    TDataCursor& cursor = *cursors.back();
    cursor.SetTableName(name);
    cursor.OpenCursor();
    return cursor;
  }
  void CloseAll() { cursors.clear(); }
  ~DefinitionStatements() override { CloseAll(); }

  // Appends rows of integers, one per visible field in order (0 writes NULL).
  void AppendRows(const std::string& name, const std::vector<std::vector<int32_t>>& rows) {
    // A local cursor, not one from Open, so the table is no longer in use when the helper returns.
    TDataCursor cursor(*directory);
    cursor.SetTableName(name);
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    for (const auto& row : rows) {
      cursor.InitRecord(record.data());
      for (size_t i = 0; i < row.size(); ++i) {
        // Four bytes hold one INTEGER, so the helper suits only tables whose filled columns are of
        // that type.
        uint8_t value[4];
        PutInt32(value, row[i]);
        // Fields are counted from 1 while the row's values are counted from 0. A null pointer
        // writes NULL, which is why a real zero cannot be appended here.
        cursor.PutField(static_cast<int>(i + 1), record.data(), row[i] == 0 ? nullptr : value);
      }
      cursor.AppendRecord(record.data());
    }
    cursor.CloseCursor(false);
  }
  // Field names in position order, with their field numbers: "D:4 A:1".
  static std::string Layout(TDataCursor& cursor) {
    std::string text;
    for (int pos = 1; pos <= cursor.FieldCount(); ++pos) {
      const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(pos);
      // Stops at the first hidden field, so the text lists only the visible fields before it.
      if (field.Hidden)
        break;
      text += (text.empty() ? "" : " ") + field.FieldName + ":" + std::to_string(field.FieldNum);
    }
    return text;
  }
  // The index's key fields by number ("65535" for RecordID) with "-" for descending ones.
  static std::string Keys(const TIndexDefinition& index) {
    std::string text;
    for (int i = 0; i < index.KeyFieldCount; ++i)
      text += (i ? " " : "") + std::string(index.KeyDescendingFields[i] ? "-" : "") +
              std::to_string(index.KeyFields[i]);
    return text;
  }
  int32_t RowsAffected(const std::string& text) {
    // Uses a statement of its own in place of Run, because the count is read from the statement
    // object after it has run. Preparing and executing both happen inside the catch, so an error
    // from either is reported with the statement's text, and the test goes on.
    TQueryStatement& statement = NewStatement();
    const test::TSqlError error = test::CatchSqlError([&] {
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
    });
    EXPECT_EQ(error.Code, 0) << text << ": " << error.Text;
    return statement.RowsAffected();
  }

  std::vector<std::unique_ptr<TDataCursor>> cursors;
};

TEST_F(DefinitionStatements, CreateTableTakesEveryOption) {
  ASSERT_EQ(Run("CREATE TABLE IF NOT EXISTS Materials ("
                " ID AUTOINC,"
                " Code VARCHAR(20) DESCRIPTION 'Material code' NOT NULL,"
                " Name VARCHAR(60) CHARCASE UPPER,"
                " Price DECIMAL(12,2) DEFAULT 0 MIN 0 MAX 100000,"
                " Notes MEMO COMPRESS 6,"
                " NOCASE PRIMARY KEY (Code DESC, ID) COMPRESS FULL NOKEYSTATS"
                " TEXT INDEX (Name, Notes) STOP WORDS 'a o' SPACE CHARS ' ' INCLUDE CHARS 'abc'"
                " DESCRIPTION 'Stock materials' INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024"
                " USER MAJOR VERSION 2 USER MINOR VERSION 3 LAST AUTOINC 100)")
                .Code,
            0);
  TDataCursor& cursor = Open("Materials");
  EXPECT_EQ(Layout(cursor), "ID:1 Code:2 Name:3 Price:4 Notes:5");
  const TFieldDefinition& code = cursor.GetFieldDefinitionByPos(2);
  EXPECT_EQ(code.DataType, dtString);
  EXPECT_EQ(code.Length, 20);
  EXPECT_EQ(code.Description, "Material code");
  EXPECT_TRUE(code.Required);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(3).CharCase, 2);
  const TFieldDefinition& price = cursor.GetFieldDefinitionByPos(4);
  EXPECT_EQ(price.DataType, dtBcd);
  EXPECT_EQ(price.Decimals, 2);
  EXPECT_EQ(price.Default, "0");
  EXPECT_EQ(price.Minimum, "0");
  EXPECT_EQ(price.Maximum, "100000");
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(5).Compression, 6);
  // Definition 0 is the primary index, secondary indexes start at 1 and the text index sits at 31.
  const TIndexDefinition& primary = cursor.GetIndexDefinition(0);
  // Code is field 2 and descending, ID is field 1 and ascending, hence "-2 1".
  EXPECT_EQ(Keys(primary), "-2 1");
  EXPECT_TRUE(primary.KeyCaseInsensitive);
  // One descending field is enough to set this flag for the whole key; ID is ascending.
  EXPECT_TRUE(primary.KeyDescending);
  EXPECT_EQ(primary.KeyCompressionType, 3);
  EXPECT_TRUE(primary.NoKeyStatistics);
  // The count leaves out both the primary and the text index, so it is 0 although the table has
  // both.
  EXPECT_EQ(cursor.IndexCount(), 0);
  const TIndexDefinition& text = cursor.GetIndexDefinition(31);
  EXPECT_EQ(text.IndexName, "Sys Text");
  // Name and Notes are fields 3 and 5.
  EXPECT_EQ(Keys(text), "3 5");
  EXPECT_EQ(cursor.TextStopWords(), (std::vector<std::string>{"a", "o"}));
  EXPECT_EQ(cursor.Description(), "Stock materials");
  EXPECT_EQ(cursor.IndexPageSize(), 8192);
  EXPECT_EQ(cursor.BlobBlockSize(), 1024);
  EXPECT_EQ(cursor.UserMajorVersion(), 2);
  EXPECT_EQ(cursor.UserMinorVersion(), 3);
  EXPECT_EQ(cursor.LastAutoIncID(), 100);
  // Ends every reference taken above and frees the table for the statements that follow.
  CloseAll();

  // IF NOT EXISTS leaves the table; without it the table layer refuses the name.
  EXPECT_EQ(Run("CREATE TABLE IF NOT EXISTS Materials (X INTEGER)").Code, 0);
  // The old columns, with no X, show that the second CREATE succeeded without replacing anything.
  EXPECT_EQ(Layout(Open("Materials")), "ID:1 Code:2 Name:3 Price:4 Notes:5");
  CloseAll();
  EXPECT_EQ(Run("CREATE TABLE Materials (X INTEGER)").Code, 13060);
}

TEST_F(DefinitionStatements, PrimaryKeys) {
  // Without a primary key clause, and with one on RecordID, the table gets the same key, number
  // 65535.
  ASSERT_EQ(Run("CREATE TABLE Plain (A INTEGER, B VARCHAR(5))").Code, 0);
  ASSERT_EQ(Run("CREATE TABLE ById (A INTEGER, PRIMARY KEY (RecordID))").Code, 0);
  ASSERT_EQ(Run("CREATE TABLE Keyed (A INTEGER PRIMARY KEY, B INTEGER UNIQUE)").Code, 0);
  EXPECT_EQ(Keys(Open("Plain").GetIndexDefinition(0)), "65535");
  EXPECT_EQ(Keys(Open("ById").GetIndexDefinition(0)), "65535");
  TDataCursor& keyed = Open("Keyed");
  EXPECT_EQ(Keys(keyed.GetIndexDefinition(0)), "1");
  // Only the UNIQUE column counts here, as the primary index is not included. The index takes its
  // column's name.
  ASSERT_EQ(keyed.IndexCount(), 1);
  EXPECT_EQ(keyed.GetIndexDefinition(1).IndexName, "B");
  EXPECT_TRUE(keyed.GetIndexDefinition(1).KeyUnique);

  const test::TSqlError unknown = Run("CREATE TABLE Bad (A INTEGER,\n PRIMARY KEY (A, Nope))");
  EXPECT_EQ(unknown.Code, 11949);
  EXPECT_EQ(unknown.Message, "Expected column name but instead found Nope in CREATE TABLE SQL statement");
  EXPECT_EQ(unknown.Line, 2);
  // Lines and columns count from 1, and the column starts again after the line break: on the
  // second line the leading space is column 1 and Nope begins at 18.
  EXPECT_EQ(unknown.Column, 18);
  // The refused statement leaves no table behind.
  EXPECT_FALSE(directory->DataTableExists(CutTableName("Bad"), false, false));

  // Index clauses fill the 32 definition slots, the last one the full-text index's: a table with 31
  // indexes is refused when it is created, one with more clauses than slots before.
  const auto uniqueColumns = [](int count) {
    // Builds a list such as "C1 SMALLINT UNIQUE, C2 SMALLINT UNIQUE", one index clause for each
    // column.
    std::string columns;
    for (int i = 1; i <= count; ++i)
      columns += (i > 1 ? ", C" : "C") + std::to_string(i) + " SMALLINT UNIQUE";
    return columns;
  };
  EXPECT_EQ(Run("CREATE TABLE Many (" + uniqueColumns(31) + ")").Code, 0);
  // The 31 clauses take slots 0 to 30, and IndexCount does not include slot 0, which gives 30.
  EXPECT_EQ(Open("Many").IndexCount(), 30);
  // With 32 clauses the slot kept for the text index would be needed too, and the table layer
  // answers with its own code. With 33 the statement itself is refused, with a message and the
  // general code 11949.
  EXPECT_EQ(Run("CREATE TABLE TooMany (" + uniqueColumns(32) + ")").Code, 9487);
  const test::TSqlError beyond = Run("CREATE TABLE Beyond (" + uniqueColumns(33) + ")");
  EXPECT_EQ(beyond.Code, 11949);
  EXPECT_EQ(beyond.Message, "Maximum number of indexes (30) exceeded in CREATE TABLE SQL statement");
  EXPECT_FALSE(directory->DataTableExists(CutTableName("TooMany"), false, false) ||
               directory->DataTableExists(CutTableName("Beyond"), false, false));
}

TEST_F(DefinitionStatements, AlterTableForms) {
  ASSERT_EQ(Run("CREATE TABLE Stock (A INTEGER, B INTEGER, C INTEGER)").Code, 0);
  // The NULL in the third row's B lets the test see that a blank value stays blank when the column
  // changes type.
  AppendRows("Stock", {{1, 10, 100}, {2, 20, 200}, {3, 0, 300}});

  // ADD at position 1 (a new field: it takes no old values); REDEFINE renames and converts; DROP closes up.
  // The table numbers its fields by position again.
  ASSERT_EQ(Run("ALTER TABLE Stock ADD D INTEGER AT 1, REDEFINE B Qty LARGEINT DESCRIPTION 'q', DROP C").Code,
            0);
  {
    TDataCursor& cursor = Open("Stock");
    EXPECT_EQ(Layout(cursor), "D:1 A:2 Qty:3");
    EXPECT_EQ(cursor.GetFieldDefinitionByPos(3).DataType, dtLargeInt);
    EXPECT_EQ(cursor.GetFieldDefinitionByPos(3).Description, "q");
    EXPECT_EQ(cursor.RecordCount(), 3);
    std::vector<uint8_t> record(cursor.RecordSize());
    std::string values;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      // Each buffer has the size of its field's type: Qty is a LARGEINT after the change and needs
      // eight bytes.
      uint8_t d[4], a[4], q[8];
      bool dBlank = false, aBlank = false, qBlank = false;
      cursor.GetField(1, record.data(), d, dBlank);
      cursor.GetField(2, record.data(), a, aBlank);
      cursor.GetField(3, record.data(), q, qBlank);
      // A row reads "A=Qty", so the first gives "1=10 ". A leading "?" would mark a row whose new
      // column D holds a value; none is expected.
      values += std::string(dBlank ? "" : "?") + std::to_string(GetInt32(a)) + "=" +
                (qBlank ? "null" : std::to_string(GetInt64(q))) + " ";
    }
    EXPECT_EQ(values, "1=10 2=20 3=null ");
    CloseAll();
  }
  // A redefinition moving a column last, and IF [NOT] EXISTS on columns.
  ASSERT_EQ(Run("ALTER TABLE Stock REDEFINE D AT 9, ADD IF NOT EXISTS A INTEGER, DROP IF EXISTS Nope").Code,
            0);
  // Position 9 lies past the three columns, so D simply goes last and its number changes from 1 to
  // 3. The other two clauses change nothing: A is already there and Nope is not.
  EXPECT_EQ(Layout(Open("Stock")), "A:1 Qty:2 D:3");
  CloseAll();

  // The column is where the refused word begins, counted from 1. In "ALTER TABLE Stock ADD A
  // INTEGER" the name A stands at 23, and for AT 0 it is the number, at 36, not the word AT.
  struct Case {
    const char* text;
    const char* message;
    int32_t column;
  };
  const Case refused[] = {
      {"ALTER TABLE Stock ADD A INTEGER", "Duplicate A column not allowed in ALTER TABLE SQL statement", 23},
      {"ALTER TABLE Stock DROP Nope",
       "Expected column name but instead found Nope in ALTER TABLE SQL statement", 24},
      {"ALTER TABLE Stock REDEFINE Nope INTEGER",
       "Expected column name but instead found Nope in ALTER TABLE SQL statement", 28},
      {"ALTER TABLE Stock ADD E INTEGER AT 0",
       "AT column position must be greater than or equal to 1 in ALTER TABLE SQL statement", 36},
  };
  for (const Case& c : refused) {
    const test::TSqlError error = Run(c.text);
    EXPECT_EQ(error.Code, 11949) << c.text;
    EXPECT_EQ(error.Message, c.message) << c.text;
    EXPECT_EQ(error.Column, c.column) << c.text;
  }
  // None of the refused statements changed the table.
  EXPECT_EQ(Layout(Open("Stock")), "A:1 Qty:2 D:3");
  CloseAll();

  // Primary keys: ADD only over the automatic one, or after a DROP in the same statement.
  ASSERT_EQ(Run("ALTER TABLE Stock ADD PRIMARY KEY (A)").Code, 0);
  const test::TSqlError again = Run("ALTER TABLE Stock ADD PRIMARY KEY (Qty)");
  EXPECT_EQ(again.Code, 11949);
  EXPECT_EQ(again.Message,
            "Cannot REDEFINE an existing primary index using the ADD keyword in ALTER TABLE SQL statement");
  // The position is that of the word PRIMARY, not of the key column.
  EXPECT_EQ(again.Column, 23);
  ASSERT_EQ(Run("ALTER TABLE Stock DROP PRIMARY KEY, ADD PRIMARY KEY (Qty DESC)").Code, 0);
  // Qty is field 2 and descending. The drop comes first in the statement, which is what lets the
  // ADD pass.
  EXPECT_EQ(Keys(Open("Stock").GetIndexDefinition(0)), "-2");
  CloseAll();
  ASSERT_EQ(Run("ALTER TABLE Stock DROP PRIMARY KEY").Code, 0);
  // Dropping a defined key does not leave the table without one; the automatic key on RecordID
  // returns.
  EXPECT_EQ(Keys(Open("Stock").GetIndexDefinition(0)), "65535");
  CloseAll();

  // Table options and the missing table.
  ASSERT_EQ(Run("ALTER TABLE Stock DESCRIPTION 'after' USER MAJOR VERSION 7").Code, 0);
  TDataCursor& cursor = Open("Stock");
  EXPECT_EQ(cursor.Description(), "after");
  EXPECT_EQ(cursor.UserMajorVersion(), 7);
  // The three rows have come through every change of structure and options made so far.
  EXPECT_EQ(cursor.RecordCount(), 3);
  CloseAll();
  EXPECT_EQ(Run("ALTER TABLE IF EXISTS Missing ADD X INTEGER").Code, 0);
  // IF EXISTS makes the statement succeed, but it must not create the table.
  EXPECT_FALSE(directory->DataTableExists(CutTableName("Missing"), false, false));
  EXPECT_EQ(Run("ALTER TABLE Missing ADD X INTEGER").Code, 11010);
}

TEST_F(DefinitionStatements, Indexes) {
  ASSERT_EQ(Run("CREATE TABLE Stock (A INTEGER, B INTEGER)").Code, 0);
  AppendRows("Stock", {{1, 5}, {2, 5}, {3, 6}});
  ASSERT_EQ(Run("CREATE NOCASE INDEX ByB ON Stock (B DESC, A)").Code, 0);
  // The name matches ByB without regard to case, so nothing is created although the key asked for
  // is a different one; the single index checked below confirms it.
  EXPECT_EQ(Run("CREATE INDEX IF NOT EXISTS byb ON Stock (A)").Code, 0);
  {
    TDataCursor& cursor = Open("Stock");
    ASSERT_EQ(cursor.IndexCount(), 1);
    EXPECT_EQ(cursor.GetIndexDefinition(1).IndexName, "ByB");
    EXPECT_EQ(Keys(cursor.GetIndexDefinition(1)), "-2 1");
    EXPECT_TRUE(cursor.GetIndexDefinition(1).KeyCaseInsensitive);
    CloseAll();
  }
  // A unique index over duplicate keys is refused without losing a row.
  const test::TSqlError duplicates = Run("CREATE UNIQUE INDEX UB ON Stock (B)");
  EXPECT_EQ(duplicates.Code, 9729) << duplicates.Text;
  const test::TSqlError primary = Run("ALTER TABLE Stock ADD PRIMARY KEY (B)");
  EXPECT_EQ(primary.Code, 9729) << primary.Text;
  {
    TDataCursor& cursor = Open("Stock");
    // Only ByB is left, so the failed build did not leave a UB index behind.
    EXPECT_EQ(cursor.IndexCount(), 1);
    EXPECT_EQ(cursor.RecordCount(), 3);
    CloseAll();
  }
  const test::TSqlError unknown = Run("CREATE INDEX ByC ON Stock (C)");
  EXPECT_EQ(unknown.Code, 11949);
  // Column 28 is the C inside the parentheses.
  EXPECT_EQ(unknown.Column, 28);

  // The first drop removes the index, the second finds none and is excused by IF EXISTS, and the
  // third fails for the same reason without it.
  EXPECT_EQ(Run("DROP INDEX Stock.ByB").Code, 0);
  EXPECT_EQ(Run("DROP INDEX IF EXISTS Stock.ByB").Code, 0);
  EXPECT_EQ(Run("DROP INDEX Stock.ByB").Code, 10022);
  // PRIMARY with IF EXISTS only drops a defined primary index.
  EXPECT_EQ(Run("DROP INDEX IF EXISTS Stock.PRIMARY").Code, 0);
  // With a key defined, the same statement does drop it, and the word PRIMARY is accepted in lower
  // case. The table then falls back to the key on RecordID.
  ASSERT_EQ(Run("ALTER TABLE Stock ADD PRIMARY KEY (A)").Code, 0);
  EXPECT_EQ(Run("DROP INDEX IF EXISTS Stock.primary").Code, 0);
  TDataCursor& cursor = Open("Stock");
  EXPECT_EQ(Keys(cursor.GetIndexDefinition(0)), "65535");
  EXPECT_EQ(cursor.IndexCount(), 0);
  EXPECT_EQ(cursor.RecordCount(), 3);
}

TEST_F(DefinitionStatements, MaintenanceStatements) {
  ASSERT_EQ(Run("CREATE TABLE Stock (A INTEGER, B INTEGER)").Code, 0);
  AppendRows("Stock", {{1, 5}, {2, 5}, {3, 6}});
  ASSERT_EQ(Run("CREATE INDEX ByB ON Stock (B)").Code, 0);
  // OPTIMIZE reports the table's three rows, while VERIFY and REPAIR report 0 on this table.
  EXPECT_EQ(RowsAffected("OPTIMIZE TABLE Stock ON ByB NOBACKUP"), 3);
  EXPECT_EQ(RowsAffected("VERIFY TABLE Stock"), 0);
  EXPECT_EQ(RowsAffected("REPAIR TABLE Stock FORCEINDEXREBUILD"), 0);
  // An unknown index gives the same code here as in DROP INDEX.
  EXPECT_EQ(Run("OPTIMIZE TABLE Stock ON Nope").Code, 10022);
  // EMPTY reports the number of rows it removed.
  EXPECT_EQ(RowsAffected("EMPTY TABLE Stock"), 3);
  EXPECT_EQ(Open("Stock").RecordCount(), 0);
  // The RENAME and DROP statements below need the table closed.
  CloseAll();
  EXPECT_EQ(RowsAffected("EMPTY TABLE IF EXISTS Missing"), 0);
  EXPECT_EQ(Run("EMPTY TABLE Missing").Code, 11010);

  EXPECT_EQ(Run("RENAME TABLE Stock TO Items").Code, 0);
  EXPECT_TRUE(directory->DataTableExists(CutTableName("Items"), false, false));
  EXPECT_FALSE(directory->DataTableExists(CutTableName("Stock"), false, false));
  // A new name is a plain name of this folder.
  EXPECT_EQ(Run("RENAME TABLE Items TO \"../Outside\"").Code, 11013);
  // The refusal must come before any file is made, so the parent folder is checked as well as the
  // code.
  EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "Outside.dat"));
  // Stock has become Items by now, so this and the next statement name a missing table and pass
  // only through IF EXISTS.
  EXPECT_EQ(Run("RENAME TABLE IF EXISTS Stock TO Other").Code, 0);
  EXPECT_EQ(Run("DROP TABLE IF EXISTS Stock").Code, 0);
  EXPECT_EQ(Run("DROP TABLE Items").Code, 0);
  EXPECT_FALSE(directory->DataTableExists(CutTableName("Items"), false, false));
  EXPECT_EQ(Run("DROP TABLE Items").Code, 11010);
}

TEST_F(DefinitionStatements, TableInUseIsRefused) {
  ASSERT_EQ(Run("CREATE TABLE Stock (A INTEGER)").Code, 0);
  // The returned reference is not needed: the cursor stays in the list and keeps the table in use
  // during the loop.
  Open("Stock");
  for (const char* text : {"ALTER TABLE Stock ADD B INTEGER", "EMPTY TABLE Stock", "DROP TABLE Stock",
                           "CREATE INDEX ByA ON Stock (A)"})
    EXPECT_NE(Run(text).Code, 0) << text;
  CloseAll();
  // The table is still there with its single column, so neither the DROP nor the ADD took effect.
  EXPECT_EQ(Layout(Open("Stock")), "A:1");
}

// On the server a table's path part names a database of the server, never a folder.
TEST_F(DefinitionStatements, ServerSessionsNameDatabases) {
  ServeFolderAsDatabase();
  {
    // The server object lives only for this block, so the three statements run under it and the
    // checks on the folder come after it is gone.
    const test::ServerEngine server;
    EXPECT_EQ(Run("CREATE TABLE db\\Named (A INTEGER)").Code, 0);
    EXPECT_EQ(Run("CREATE TABLE Plain (A INTEGER)").Code, 0);
    // Here the path part is "..", which would lead to the parent folder. It is refused as a table
    // name, and the message shows it with its brackets.
    const test::TSqlError folder = Run("CREATE TABLE [..]\\Outside (A INTEGER)");
    EXPECT_EQ(folder.Code, 11949);
    EXPECT_EQ(folder.Message, "Expected table name but instead found [..] in CREATE TABLE SQL statement");
  }
  // Two requests for three statements: the named table and the plain one each ask for db, and the
  // refused one asks for no database.
  EXPECT_EQ(askedDatabases, (std::vector<std::string>{"db", "db"}));
  EXPECT_TRUE(directory->DataTableExists(CutTableName("Named"), false, false));
  EXPECT_TRUE(directory->DataTableExists(CutTableName("Plain"), false, false));
  EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "Outside.dat"));
}

} // namespace definition_statements_test
} // namespace qorvan
