#pragma once

// Creating a table's files from its definitions: the checked field and index definitions and the table
// options become a data file (header and field definitions), an index file (header, the primary,
// secondary and full-text definitions, the full-text parameter pages) and, with BLOB fields, a BLOB
// file, written by the directory's shared table object. The cursor's table creation calls this after
// its own preconditions.
//
// Errors: the definition errors of table_definition.h (before any file is touched, so a refused
// definition leaves nothing behind), 13060 when the table exists and overwriting is not asked, 10031
// when an existing table cannot be removed because it is in use, 11013 for a table name that is not
// plain, and the files' own errors; on a failure after the files were begun, all three are removed.

#include "engine/index/index_file.h"
#include "engine/runtime/char_set.h"
#include "engine/storage/table_index_file.h"
#include "engine/tables/table_definition.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorvan {

class TDataDirectory;
class TDataTable;
struct TCreateTableOptions;
struct TNewTableParams;

struct TNewTableOptions {
  int32_t LocaleID = 0; // 0: byte order; otherwise an installed locale
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password; // 1 to 128 characters after trimming when encrypted
  std::string Description;
  int32_t IndexPageSize = 4096; // rounded up to a multiple of 8, then 1,024 to 16,384
  int32_t BlobBlockSize = 512;  // rounded up to a multiple of 8, then 64 to 65,536
  int32_t LastAutoIncID = 0;    // -1 stands for 0
  // Full-text parameters: an absent list or an empty set takes the engine's default.
  std::optional<std::vector<std::string>> TextIndexStopWords;
  TCharSet TextIndexSpaceChars;
  TCharSet TextIndexIncludeChars;
  bool OverwriteExisting = false;
};

// The header values of `options` as a table's files take them, at creation or when an alteration
// rewrites its headers.
TNewTableParams NewTableParams(const TNewTableOptions& options);

// Gives a just-created index file its checked definitions: slot 0 as the primary index, slots 1 to
// `numberOfIndexes` as secondary indexes in order, slot 31 as the full-text index.
void DefineTableIndexes(TIndexFile& index, int numberOfIndexes, const TIndexDefinitions& indexes);
// The same for a shared table object's index file (TDataTable::CreateTable); the definitions are
// copied into the returned function.
TIndexDefiner MakeIndexDefiner(int numberOfIndexes, const TIndexDefinitions& indexes);

// Creates the table `tableName` (a plain name already cut: a cursor's own) through a database directory: the
// same checks and rounding, 13060 when the directory has the table and overwriting is not asked, the files
// written by the directory's shared table object (temporary and result-set tables as `how` says), the
// full-text parameters written into the index file. Returns the table open, exclusive and counted once when
// `leaveOpen`; otherwise closes it and returns null. A failure after the table was created closes it and
// passes the error on.
TDataTable* CreateTableInDirectory(TDataDirectory& directory, const std::string& tableName,
                                   TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                                   int numberOfIndexes, TIndexDefinitions& indexes,
                                   const TCreateTableOptions& how, bool leaveOpen);

} // namespace qorvan
