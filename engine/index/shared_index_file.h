#pragma once

// The index file as the shared open table owns it: TSharedIndexFile wraps a TIndexFile for the table
// object of engine/core, which knows index files only through TTableIndexFile. InstallSharedIndexFile
// makes every table object get one; the host calls it once, before the first table opens. Cursors and
// maintenance reach the index file of a table through IndexFileOf.

#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/storage/table_index_file.h"

namespace qorvan {

class TSharedIndexFile : public TTableIndexFile {
public:
  // The page size is the data header's IndexPageSize; keys look their fields up in the data file.
  TSharedIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable, TDataFile& dataFile);

  TBufferedFile& File() override { return FIndexFile; }
  TIndexFile& IndexFile() { return FIndexFile; }
  void SetDefaultIndexDefinitions() override;
  void ReadIndexDefinitions() override { FIndexFile.ReadIndexDefinitions(); }
  bool WriteIndexDefinitions() override { return FIndexFile.WriteIndexDefinitions(false); }
  void InsertWaitingEntries() override { FIndexFile.InsertWaitingEntries(); }
  void ForgetWaitingEntries() override { FIndexFile.ForgetWaitingEntries(); }

private:
  TIndexFile FIndexFile;
};

// Installs the factory that gives every new table object a TSharedIndexFile.
void InstallSharedIndexFile();

// The index file of a table object made while InstallSharedIndexFile was in force.
TIndexFile& IndexFileOf(TDataTable& table);

} // namespace qorvan
