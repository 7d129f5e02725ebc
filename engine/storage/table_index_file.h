#pragma once

// The index file of a table as the shared table object sees it. The index file itself lives in the
// tables layer, which wraps it in a TTableIndexFile and installs a factory here once at start-up;
// every table object then gets its index file from that factory. The table drives the file through
// File() (open, create, headers, buffers) and the three definition calls below, and never looks inside
// an index definition: a new table's definitions are applied by a TIndexDefiner that the creating
// layer hands in.
//
// The factory is installed before the first table opens and read without a lock afterwards.

#include "engine/storage/buffered_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/file_lists.h"

#include <functional>
#include <memory>

namespace qorvan {

class TTableIndexFile {
public:
  virtual ~TTableIndexFile() = default;

  // The buffered file: OpenFile reads the header and the definitions.
  virtual TBufferedFile& File() = 0;
  // Position 0 becomes the automatic primary index (unique, on the record ID), position 31 the text
  // index definition "Sys Text"; no secondary index. The definitions count as changed.
  virtual void SetDefaultIndexDefinitions() = 0;
  // Reads the definitions stored after the header (the header read already).
  virtual void ReadIndexDefinitions() = 0;
  // Writes the definitions when they changed; true when written.
  virtual bool WriteIndexDefinitions() = 0;
  // Index entries a writer of the transaction still holds back: the commit has them inserted before it
  // writes anything (a failure keeps the transaction open for its rollback), the rollback forgets them.
  virtual void InsertWaitingEntries() {}
  virtual void ForgetWaitingEntries() {}
};

// Makes the index file of a table whose data file is open or created: the data header gives the index
// page size, the data file looks up the fields that keys name.
using TIndexFileFactory = std::function<std::unique_ptr<TTableIndexFile>(
    TSharedFileLists& fileLists, TTableFileHost& dataTable, TDataFile& dataFile)>;

// Gives a just-created index file its definitions (primary, secondary and text index).
using TIndexDefiner = std::function<void(TTableIndexFile& indexFile)>;

// Installs the factory of index files (an empty function removes it).
void SetIndexFileFactory(TIndexFileFactory factory);
bool HasIndexFileFactory();
// A new, closed index file for a table; std::logic_error when no factory is installed.
std::unique_ptr<TTableIndexFile> NewIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable,
                                              TDataFile& dataFile);

} // namespace qorvan
