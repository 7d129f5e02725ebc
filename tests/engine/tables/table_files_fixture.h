#pragma once

// A table's files for the tests below the cursor: the table is opened exclusively through a database
// directory of a session of its own, so the tests work on the very file objects the engine uses (the
// shared table's data, index and BLOB files) without a cursor on top.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

class TestTableFiles {
public:
  TestTableFiles(const std::string& folder, const std::string& tableName, const std::string& databaseName)
      : FTableName(tableName) {
    InstallSharedIndexFile();
    UseShortSessionWaits(FSession);
    FDirectory = FSession.OpenDataDirectory(databaseName, folder);
  }
  ~TestTableFiles() {
    try {
      Close();
    } catch (...) {
    }
  }
  TestTableFiles(const TestTableFiles&) = delete;
  TestTableFiles& operator=(const TestTableFiles&) = delete;

  // Opens the table exclusively; `password` keys an encrypted table.
  void Open(const std::string& password = std::string()) {
    Close();
    if (!password.empty())
      FSession.AddPassword(password);
    TOpenTableOptions options;
    options.Exclusive = true;
    FTable = &FDirectory->OpenDataTable(CutTableName(FTableName), options);
  }
  // Creates the table through the directory and leaves it open (see CreateTableInDirectory).
  void Create(TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
              TIndexDefinitions& indexes) {
    Close();
    if (options.Encrypted)
      FSession.AddPassword(options.Password);
    FTable =
        CreateTableInDirectory(*FDirectory, FTableName, options, fields, numberOfIndexes, indexes, {}, true);
  }
  // Writes every changed block, the definitions and the headers.
  void Flush() { FTable->FlushBuffers(); }
  // The last close writes the table's buffers.
  void Close() {
    if (!FTable)
      return;
    TDataTable* table = FTable;
    FTable = nullptr;
    FDirectory->CloseDataTable(*table);
  }
  bool IsOpen() const { return FTable != nullptr; }

  TDataTable& Table() { return *FTable; }
  TDataFile& Data() { return FTable->DataFile(); }
  TIndexFile& Index() { return dynamic_cast<TSharedIndexFile&>(FTable->IndexFile()).IndexFile(); }
  // Null when the table has no BLOB fields.
  TBlobFile* Blob() { return FTable->HasBlobFields() ? FTable->BlobFile() : nullptr; }

private:
  std::string FTableName;
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  TDataTable* FTable = nullptr;
};

// Creates the table `tableName` in `folder`; returns it open when `leaveOpen`, else null (written and
// closed). The definitions and options are completed in place as the creation does.
inline std::unique_ptr<TestTableFiles>
CreateTestTable(const std::string& folder, const std::string& tableName, const std::string& databaseName,
                TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                TIndexDefinitions& indexes, bool leaveOpen) {
  auto files = std::make_unique<TestTableFiles>(folder, tableName, databaseName);
  files->Create(options, fields, numberOfIndexes, indexes);
  if (!leaveOpen)
    return nullptr;
  return files;
}

} // namespace qorvan::test
