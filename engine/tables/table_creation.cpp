#include "engine/tables/table_creation.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/text_index_param_pages.h"

#include <stdexcept>

namespace qorvan {

void DefineTableIndexes(TIndexFile& index, int numberOfIndexes, const TIndexDefinitions& indexes) {
  index.AddPrimaryIndex(indexes[kPrimaryIndexPos]);
  for (int pos = 1; pos <= numberOfIndexes && pos <= kMaxSecondaryIndexes; ++pos)
    index.AddSecondaryIndex(indexes[pos]);
  index.SetIndexDefinition(kTextIndexPos, indexes[kTextIndexPos]);
}

TIndexDefiner MakeIndexDefiner(int numberOfIndexes, const TIndexDefinitions& indexes) {
  return [numberOfIndexes, indexes](TTableIndexFile& file) {
    auto* shared = dynamic_cast<TSharedIndexFile*>(&file);
    if (!shared)
      throw std::logic_error("index definitions need the tables layer's index file");
    DefineTableIndexes(shared->IndexFile(), numberOfIndexes, indexes);
  };
}

TNewTableParams NewTableParams(const TNewTableOptions& options) {
  TNewTableParams params;
  params.LocaleID = options.LocaleID;
  params.UserMajorVersion = options.UserMajorVersion;
  params.UserMinorVersion = options.UserMinorVersion;
  params.Encrypted = options.Encrypted;
  params.Password = options.Password;
  params.Description = options.Description;
  params.IndexPageSize = options.IndexPageSize;
  params.BlobBlockSize = options.BlobBlockSize;
  params.LastAutoIncID = options.LastAutoIncID;
  return params;
}

TDataTable* CreateTableInDirectory(TDataDirectory& directory, const std::string& tableName,
                                   TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                                   int numberOfIndexes, TIndexDefinitions& indexes,
                                   const TCreateTableOptions& how, bool leaveOpen) {
  TErrorContext context;
  context.TableName = how.ErrorTableName.empty() ? tableName : how.ErrorTableName;
  context.DatabaseName = directory.ProperDataDirectoryName();
  if (!IsPlainTableName(tableName))
    RaiseError(QORVAN_OSEACCES, context);
  options.IndexPageSize = RoundUpToEight(options.IndexPageSize);
  options.BlobBlockSize = RoundUpToEight(options.BlobBlockSize);
  CheckTableDefinition(options.LocaleID, options.Encrypted, options.Password, options.IndexPageSize,
                       options.BlobBlockSize, fields, numberOfIndexes, indexes, false, context);
  // A temporary table that may overwrite is not removed first (its files are written over in place),
  // so looking its name up would only cost a search of the folder: a canned result's name is new.
  const bool removesExisting = !how.Temporary;
  if ((removesExisting || !options.OverwriteExisting) &&
      directory.DataTableExists(CutTableName(tableName), false, how.Temporary)) {
    if (!options.OverwriteExisting)
      RaiseError(QORVAN_TABLEEXISTS, context);
    // Removed first, so that no file of the old table (a BLOB file the new one lacks) stays behind.
    directory.DeleteDataTable(CutTableName(tableName));
  }

  const TNewTableParams params = NewTableParams(options);
  // One journal covers the making of the files and their first contents: a creation cut short (a
  // kill, a power loss, an error) is undone whole, its files deleted, by this process or the next
  // opener; a temporary table has no journal and needs none.
  TJournalScope journal(directory, /*durable=*/!how.Temporary);
  TDataTable& table = directory.CreateDataTable(CutTableName(tableName), params, fields,
                                                MakeIndexDefiner(numberOfIndexes, indexes), how);
  try {
    const std::vector<std::string>* stopWords =
        options.TextIndexStopWords ? &*options.TextIndexStopWords : nullptr;
    WriteTextIndexParams(IndexFileOf(table), ResolveTextIndexParams(stopWords, options.TextIndexSpaceChars,
                                                                    options.TextIndexIncludeChars));
    // A temporary table (a canned result, a cache) lives and dies with its session: its new files are
    // written but not forced to disk.
    table.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}, .ForceOSFlush = !how.Temporary});
    journal.Commit();
  } catch (...) {
    // Closed before the journal is undone, which deletes the files it saw created.
    directory.CloseDataTable(table);
    throw;
  }
  if (leaveOpen)
    return &table;
  directory.CloseDataTable(table);
  return nullptr;
}

} // namespace qorvan
