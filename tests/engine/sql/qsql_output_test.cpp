// qsql's printing of a result cursor: column names, then each row as tab-separated literal forms,
// with text in UTF-8 and the separators a value may hold escaped.

#include "engine/index/shared_index_file.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/tables/data_cursor_fixture.h"
#include "tests/support/temp_dir.h"
#include "programs/qsql/qsql_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qorvan {
namespace qsql_output_test {

TEST(QsqlOutput, RowsAreTabSeparatedLiteralForms) {
  test::TempDir dir;
  InstallSharedIndexFile();
  test::UseShortLockWaits();
  TDataSession session;
  test::UseShortSessionWaits(session);
  test::CreateCursorStockTable(dir.Path().string());
  TDataDirectory* directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  TDataTable& table = directory->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
  test::StockWriter writer(table);
  writer.Append({2, "back\\slash", -3});
  writer.Append({1, "Caf\xe9\tbar", 5});
  const int32_t third = writer.Append({3, "", 0});
  // The third row's name becomes NULL (its null flag cleared).
  table.WriteLockTable();
  TBuffer* buffer = nullptr;
  table.DataFile().GetBuffer(nullptr, 0, third, false, 0, buffer);
  buffer->Buffer()[table.DataFile().GetFieldDefinitionByPos(2)->Offset] = 0;
  buffer->SetDirty();
  table.DataFile().PutBuffer(buffer);
  table.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
  table.WriteUnlockTable();
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("stock");
    cursor.OpenCursor();
    std::ostringstream out;
    PrintResultRows(cursor, out);
    EXPECT_EQ(out.str(), "Code\tName\tQtde\n"
                         "1\tCaf\xc3\xa9\\tbar\t5\n"
                         "2\tback\\\\slash\t-3\n"
                         "3\t\\N\t0\n");
    cursor.CloseCursor(false);
  }
  directory->CloseDataTable(table);
  session.CloseDataDirectory(directory);
  EXPECT_EQ(PlanAsLines("a\r\nb\r\n\r\n"), "a\nb\n\n");
}

} // namespace qsql_output_test
} // namespace qorvan
