/*
 * Ties the core table object to TIndexFile: the installed factory builds one wrapper per table,
 * and IndexFileOf reaches back through it.
 */
#include "engine/index/shared_index_file.h"

#include "engine/index/index_file_format.h"

#include <memory>

namespace qorvan {

TSharedIndexFile::TSharedIndexFile(TSharedFileLists& fileLists, TTableFileHost& dataTable,
                                   TDataFile& dataFile)
    : FIndexFile(fileLists, dataTable, dataFile.IndexPageSize()) {
  // The lambda holds dataFile by reference, so the data file must outlive every field lookup made
  // through FIndexFile.
  FIndexFile.SetFieldLookup([&dataFile](uint16_t fieldNum) -> const TFieldDefinition* {
    return dataFile.GetFieldDefinitionByNumber(fieldNum);
  });
}

void TSharedIndexFile::SetDefaultIndexDefinitions() {
  FIndexFile.SetIndexDefinition(kPrimaryIndexPos, AutoPrimaryIndexDefinition());
  FIndexFile.SetIndexDefinition(kTextIndexPos, DefaultTextIndexDefinition());
}

void InstallSharedIndexFile() {
  SetIndexFileFactory([](TSharedFileLists& fileLists, TTableFileHost& dataTable, TDataFile& dataFile) {
    return std::make_unique<TSharedIndexFile>(fileLists, dataTable, dataFile);
  });
}

TIndexFile& IndexFileOf(TDataTable& table) {
  // The cast is unchecked: a table whose index file came from another factory gives undefined
  // behaviour.
  return static_cast<TSharedIndexFile&>(table.IndexFile()).IndexFile();
}

} // namespace qorvan
