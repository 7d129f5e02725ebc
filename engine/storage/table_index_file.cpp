/*
 * Keeps the process's index file factory and makes index files through it.
 */
#include "engine/storage/table_index_file.h"

#include <stdexcept>
#include <utility>

namespace qorvan {
namespace {

// The function-local static is built on first use, so a call during another file's static
// initialisation still finds a constructed, empty factory.
TIndexFileFactory& Factory() {
  static TIndexFileFactory factory;
  return factory;
}

} // namespace

void SetIndexFileFactory(TIndexFileFactory factory) {
  Factory() = std::move(factory);
}

bool HasIndexFileFactory() {
  return static_cast<bool>(Factory());
}

std::unique_ptr<TTableIndexFile> NewIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable,
                                              TDataFile& dataFile) {
  if (!Factory())
    throw std::logic_error("no index file implementation is installed");
  return Factory()(fileLists, dataTable, dataFile);
}

} // namespace qorvan
