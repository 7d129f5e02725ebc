#pragma once

// The index file of a table as the shared table object sees it: a buffered file (header, pages, cache)
// with index definitions. The index file itself lives in the tables layer, which derives it from
// TTableIndexFile and installs a factory here once at start-up; every table object then gets its index
// file from that factory. The table never looks inside an index definition: a new table's definitions
// are applied by a TIndexDefiner that the creating layer hands in.
//
// The factory is installed before the first table opens and read without a lock afterwards.

#include "engine/core/buffered_file.h"
#include "engine/core/file_lists.h"

#include <functional>
#include <memory>

namespace qorvan {

class TTableIndexFile : public TBufferedFile {
public:
  using TBufferedFile::TBufferedFile;

  // Position 0 becomes the automatic primary index (unique, on the record ID), position 31 the text
  // index definition "Sys Text"; no secondary index. The definitions count as changed.
  virtual void SetDefaultIndexDefinitions() = 0;
  // Reads the definitions stored after the header (the header read already).
  virtual void ReadIndexDefinitions() = 0;
  // Writes the definitions when they changed; true when written.
  virtual bool WriteIndexDefinitions() = 0;
};

using TIndexFileFactory =
    std::function<std::unique_ptr<TTableIndexFile>(TSharedFileLists& fileLists, TTableFileHost& dataTable)>;

// Gives a just-created index file its definitions (primary, secondary and text index).
using TIndexDefiner = std::function<void(TTableIndexFile& indexFile)>;

// Installs the factory of index files (an empty function removes it).
void SetIndexFileFactory(TIndexFileFactory factory);
bool HasIndexFileFactory();
// A new, closed index file for a table; std::logic_error when no factory is installed.
std::unique_ptr<TTableIndexFile> NewIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable);

} // namespace qorvan
