#pragma once

// A test with the "stock" table of data_cursor_fixture.h created in its own folder and a session's
// directory open on that folder; cursors on the table come from Open().

#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/lock_file_fixture.h"
#include "tests/engine/tables/data_cursor_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qorvan::test {

class StockTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    UseShortLockWaits();
    InstallSharedIndexFile();
    UseShortSessionWaits(session);
    CreateCursorStockTable(dir.Path().string());
    directory = session.OpenDataDirectory("db", Folder());
  }
  std::string Folder() const { return dir.Path().string() + "/"; }

  // An open cursor on "stock" in the test's directory (or in `owner`), in the order of `indexName`
  // when one is named.
  std::unique_ptr<TDataCursor> Open(TDataDirectory* owner = nullptr, const std::string& indexName = "") {
    auto cursor = std::make_unique<TDataCursor>(owner ? *owner : *directory);
    cursor->SetTableName("stock");
    cursor->OpenCursor();
    if (!indexName.empty())
      cursor->SetIndexName(indexName);
    return cursor;
  }

  TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

} // namespace qorvan::test
