// The canned result table of a SELECT: one column per result column (a copy of its source column's
// definition, or the type of its expression), a unique primary index that gives the row order (the
// ORDER BY columns, else the driver table's primary key columns) ending in the record ID, and for
// DISTINCT a secondary index over the record hash. The table is created open in the result directory.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/index_file_format.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/new_table_password.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"

#include <algorithm>

namespace qorvan {

// Matches on table name first, then on directory, and goes down through merged queries and
// sub-selects until one match is found. The same table name in another directory is no match.
bool TDataQuery::IsSourceTable(const TDataDirectory& directory, const std::string& tableName) const {
  for (const auto& table : FSourceTables) {
    const TDataDirectory* source = table->DataDirectory();
    if (source == nullptr)
      continue;
    if (CompareTextIgnoreCase(table->TableName(), tableName) != 0)
      continue;
    // A folder on disk may be named in several ways (relative, absolute, through a link).
    const bool onDisk = !source->InMemory() && !directory.InMemory();
    // Folder paths are resolved only when both sides are on disk. If either is in memory, the
    // directory names are compared as text, ignoring case.
    if (onDisk ? SameFolder(source->Directory(), directory.Directory())
               : CompareTextIgnoreCase(source->Directory(), directory.Directory()) == 0)
      return true;
  }
  // The tables its merged queries and IN sub-selects read are the statement's sources as well.
  for (const auto* queries : {&FMergeQueries, &FSubQueries})
    for (const auto& query : *queries)
      if (query->IsSourceTable(directory, tableName))
        return true;
  return false;
}

// Fills in only the type, subtype, length, decimals and data size. The number, name, hidden flag
// and origins are set by CreateResultTable, which treats this definition like a copied one.
TFieldDefinition TDataQuery::ExpressionColumnDefinition(const TResultField& field) {
  TFieldDefinition definition;
  definition.DataType = field.FResultDataType;
  definition.SubType = field.FResultSubType;
  // A string's result size counts one byte more than its length, so a size of 21 gives Length 20.
  // Byte types take the size as it is.
  if (field.FResultDataType == dtString)
    definition.Length = static_cast<uint16_t>(field.FResultDataSize - 1);
  else if (field.FResultDataType == dtBytes || field.FResultDataType == dtVarBytes)
    definition.Length = field.FResultDataSize;
  else if (field.FResultDataType == dtBcd)
    definition.Decimals = field.FResultDataDecimals;
  // Worked out last because it depends on the Length set above, which keeps its default for types
  // that set none.
  definition.DataSize = FieldDataSize(definition.DataType, definition.SubType, definition.Length);
  return definition;
}

// Builds the column list first, then the indexes that refer to those columns by number, and hands
// both to CreateResultTableFiles. The order of the column steps matters: the result columns come
// first, then the hidden helper columns, so that a helper never shifts the number of a result
// column.
void TDataQuery::CreateResultTable() {
  TDataCursor& result = *FResultTable;
  FColumnCopiesPlanned = false;
  if (FIdentityOnly) {
    // One integer column under the automatic primary index (the record ID).
    std::vector<TFieldDefinition> fields(1);
    fields[0].FieldNum = 1;
    fields[0].FieldName = "Identity";
    fields[0].DataType = dtInteger;
    fields[0].DataSize = FieldDataSize(dtInteger, stPlain, 0);
    TIndexDefinitions indexes{};
    CreateResultTableFiles(fields, 0, indexes);
    return;
  }
  // Checked for named results only, and before any file is touched, since CreateResultTableFiles
  // creates the table with OverwriteExisting set. An unnamed result is a temporary table.
  if (!FResultTableName.empty() && IsSourceTable(*FResultDataDirectory, result.TableName())) {
    // Overwriting a table the statement reads would destroy its own source.
    TErrorContext context;
    context.DatabaseName = FResultDataDirectory->ProperDataDirectoryName();
    context.TableName = result.TableName();
    RaiseError(QORVAN_TABLEEXISTS, context);
  }
  const bool server = DataSession().IsServer();
  TSourceTable& driver = *MasterSourceTable();
  std::vector<TFieldDefinition> fields;
  fields.reserve(FResultFields.size());
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    // Memos copied from a table keep fitting its BLOB blocks.
    if (field.FSourceTable != nullptr && field.FSourceTable->DataCursor() != nullptr)
      FBlobBlockSize = std::max(FBlobBlockSize, field.FSourceTable->DataCursor()->BlobBlockSize());
    TFieldDefinition definition;
    // An aggregate over a source column is not plain: its type comes from the calculation, so it
    // takes the expression path although it has a source table.
    const bool plain =
        !field.FIsExpression && field.FCalculationType == rcNone && field.FSourceTable != nullptr;
    if (plain) {
      definition = field.FSourceTable->DataCursor()->GetPhysicalFieldDefinition(field.FFieldNum);
    } else {
      definition = ExpressionColumnDefinition(field);
    }
    // A copied definition still has its number and name from the source table; here it gets its
    // place and name in the result. The lines below drop the source column's computed expression,
    // required flag, default and limits, so that only its type and size carry over.
    definition.FieldNum = field.FResultNum;
    definition.FieldName = field.FResultName.substr(0, kMaxResultNameLength);
    definition.ExpressionField = false;
    definition.ExpressionTokens = nullptr;
    definition.CharCase = 0;
    definition.Required = false;
    definition.Default.clear();
    definition.Minimum.clear();
    definition.Maximum.clear();
    definition.Hidden = field.FIsHidden;
    definition.FieldOrigin.clear();
    definition.FieldDatabaseOrigin.clear();
    // An aggregate of a source column keeps that column's origin too (COUNT(*) names none).
    if (!field.FIsExpression && field.FSourceTable != nullptr && !field.FieldName().empty() &&
        field.FieldName() != "*") {
      definition.FieldOrigin =
          (field.FSourceTable->TableName() + "." + field.FieldName()).substr(0, kMaxOriginLength);
      // A server session records the database's name as the origin, any other session its
      // directory.
      const TDataDirectory* directory = field.FSourceTable->DataDirectory();
      if (directory != nullptr)
        definition.FieldDatabaseOrigin =
            (server ? directory->Name() : directory->Directory()).substr(0, kMaxOriginLength);
    }
    fields.push_back(std::move(definition));
  }

  // The hidden count column of each AVG column; the count and sum columns of each STDDEV column.
  const auto addSystemColumn = [&fields](const std::string& prefix, uint8_t dataType) {
    TFieldDefinition column;
    // Column numbers start at 1, so the next one is the current count plus 1, and it also ends the
    // name. After 5 result columns the first helper is column 6, for example "Sys__Avg__Count6",
    // and 6 is returned.
    column.FieldNum = static_cast<uint16_t>(fields.size() + 1);
    column.FieldName = prefix + std::to_string(column.FieldNum);
    column.DataType = dataType;
    column.DataSize = FieldDataSize(dataType, stPlain, 0);
    column.Hidden = true;
    fields.push_back(std::move(column));
    return static_cast<uint16_t>(fields.size());
  };
  // A second pass, because helper columns may only be appended once every result column is in
  // place. It stores their numbers in the result field, where the aggregate can find its count and
  // sum.
  for (const auto& pointer : FResultFields) {
    TResultField& field = *pointer;
    if (field.FCalculationType == rcAvg) {
      field.FCountNum = addSystemColumn("Sys__Avg__Count", dtInteger);
    } else if (field.FCalculationType == rcStdDev) {
      field.FCountNum = addSystemColumn("Sys__StdDev__Count", dtInteger);
      field.FSumNum = addSystemColumn("Sys__StdDev__Sum", dtFloat);
    }
  }

  if (NeedsIntersectMark()) {
    // Last column: INTERSECT marks the rows it meets here.
    TFieldDefinition mark;
    mark.FieldNum = static_cast<uint16_t>(fields.size() + 1);
    mark.FieldName = "Sys__Intersect__Mark" + std::to_string(mark.FieldNum);
    mark.DataType = dtBoolean;
    mark.DataSize = FieldDataSize(dtBoolean, stPlain, 0);
    mark.Hidden = true;
    fields.push_back(std::move(mark));
  }

  TIndexDefinitions indexes{};
  const bool grouped = FGroupedResult && !FSingleRowResult;
  TIndexDefinition& primary = indexes[0];
  // Can hold even when rows have equal ordering values, because the record ID is added as the last
  // key field below.
  primary.KeyUnique = true;
  primary.KeyCompressionType = 3;
  uint8_t keyCount = 0;
  if (!FOrderByFields.empty()) {
    primary.KeyCaseInsensitive = FOrderByCaseInsensitive;
    // True only if every ORDER BY column taken into the key is descending: "a DESC, b DESC" sets
    // KeyDescending, "a DESC, b ASC" leaves just the per-column flags to tell.
    bool allDescending = true;
    for (const auto& entry : FOrderByFields) {
      if (keyCount >= kMaxOrderKeyColumns)
        break;
      // The FFieldNum of an ORDER BY or GROUP BY entry is a result column number, whereas that of
      // a TResultField is the column's number in its source table.
      primary.KeyFields[keyCount] = entry->FFieldNum;
      primary.KeyDescendingFields[keyCount] = entry->FDescending;
      allDescending = allDescending && entry->FDescending;
      ++keyCount;
    }
    primary.KeyDescending = allDescending;
  } else if (grouped) {
    for (const auto& entry : FGroupByFields) {
      if (keyCount >= kMaxOrderKeyColumns)
        break;
      primary.KeyFields[keyCount++] = entry->FFieldNum;
    }
  } else if (!FSingleRowResult) {
    // With a driver key of (CustNo, OrderNo) and a select list of OrderNo, Name, CustNo, the key
    // becomes result columns 3, 1 and then the record ID. A key column that is not selected is
    // passed over, and the later ones still count.
    const TIndexDefinition& driverPrimary = driver.DataCursor()->GetIndexDefinition(0);
    for (uint8_t key = 0; key < driverPrimary.KeyFieldCount && keyCount < kMaxOrderKeyColumns; ++key) {
      for (const auto& field : FResultFields) {
        // A key column selected many times fills the key by itself; the record ID still ends it.
        if (keyCount >= kMaxOrderKeyColumns)
          break;
        // Only a direct copy of the driver's key column qualifies; the same column number in
        // another table, an expression, an aggregate or a BLOB does not.
        if (field->FSourceTable != &driver || field->FIsExpression || field->FCalculationType != rcNone ||
            field->FFieldNum != driverPrimary.KeyFields[key] || field->FResultDataType == dtBlob)
          continue;
        primary.KeyFields[keyCount] = field->FResultNum;
        primary.KeyDescendingFields[keyCount] = driverPrimary.KeyDescendingFields[key];
        ++keyCount;
      }
    }
  }
  // With no ordering columns, as for a single grouped row, this is the whole key.
  primary.KeyFields[keyCount] = kRecordIDField;
  ++keyCount;
  primary.KeyFieldCount = keyCount;

  // Counts the secondary indexes only; the primary in indexes[0] is not included.
  int numberOfIndexes = 0;
  // Grouping is tested before DISTINCT, so a grouped result that is also distinct gets only the
  // GroupBy index here.
  if (grouped) {
    TIndexDefinition& groupBy = indexes[1];
    groupBy.IndexName = "GroupBy";
    groupBy.IndexNameLength = static_cast<uint8_t>(groupBy.IndexName.size());
    groupBy.KeyUnique = false;
    groupBy.KeyCompressionType = 3;
    for (const auto& entry : FGroupByFields) {
      if (groupBy.KeyFieldCount >= kMaxKeyFields)
        break;
      groupBy.KeyFields[groupBy.KeyFieldCount++] = entry->FFieldNum;
    }
    numberOfIndexes = 1;
  } else if (FDistinctResult) {
    TIndexDefinition& distinct = indexes[1];
    distinct.IndexName = "Distinct";
    distinct.IndexNameLength = static_cast<uint8_t>(distinct.IndexName.size());
    distinct.KeyUnique = false;
    distinct.KeyCompressionType = 1;
    distinct.KeyFieldCount = 1;
    // One key field on the record hash stands for the whole row, however many columns it has.
    distinct.KeyFields[0] = kRecordHashField;
    numberOfIndexes = 1;
  }

  CreateResultTableFiles(fields, numberOfIndexes, indexes);
}

// Reuses the table of the last run when its shape is the same, else creates a new one. A named
// result has an empty signature.
void TDataQuery::CreateResultTableFiles(std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                                        TIndexDefinitions& indexes) {
  const std::string signature =
      FResultTableName.empty() ? ResultTableSignature(fields, numberOfIndexes, indexes) : std::string();
  if (FReuseCannedResult) {
    if (ReuseCannedResultTable(signature, fields.size()))
      return;
    // Another shape than last time (the parameters' types changed it): a new table.
    SetupResultTable();
  }
  // Bound only after SetupResultTable has run, so that it refers to the cursor now in
  // FResultTable.
  TDataCursor& result = *FResultTable;
  result.SetExclusive(true);
  result.SetTemporary(FResultTableName.empty());
  result.SetResultSet(true);
  result.SetSuppressTriggers(true);

  TNewTableOptions options;
  options.LocaleID = FLocaleID;
  options.UserMajorVersion = FUserMajorVersion;
  options.UserMinorVersion = FUserMinorVersion;
  options.Encrypted = FEncrypted;
  options.Password = FEncryptionPassword;
  options.Description = FDescription;
  options.IndexPageSize = GetMaxPageSize(fields, numberOfIndexes, indexes);
  options.BlobBlockSize = FBlobBlockSize;
  options.LastAutoIncID = -1;
  options.OverwriteExisting = true;
  {
    // Lives in its own block so that it spans CreateTable and is destroyed straight after it.
    TNewTablePassword password(result.DataSession(), options);
    result.CreateTable(options, fields, numberOfIndexes, indexes, true);
  }
  // Recorded only once CreateTable has returned; if it throws, the earlier signature and field
  // count stay.
  FResultTableSignature = signature;
  FResultTableFieldCount = fields.size();
}

// The result is raw bytes, not text: one 768-byte block per column and per index, then the
// numbers, then the two texts. Five columns with one secondary index give 5 + 2 = 7 blocks, 5376
// bytes, before the numbers.
std::string TDataQuery::ResultTableSignature(const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                                             const TIndexDefinitions& indexes) const {
  // Everything that decides the table's files: the definitions as written, and the creation options.
  std::string signature;
  std::array<uint8_t, 768> block{};
  const auto add = [&signature](const void* bytes, size_t size) {
    signature.append(static_cast<const char*>(bytes), size);
  };
  for (const TFieldDefinition& field : fields) {
    // Cleared for each definition, so that bytes the encoder does not write cannot keep values
    // from the one before and make equal shapes differ.
    block.fill(0);
    EncodeFieldDefinition(field, block.data(), TDefinitionForm::Full);
    add(block.data(), block.size());
  }
  // Runs up to and including numberOfIndexes, because position 0 is the primary index, which that
  // count leaves out.
  for (int pos = 0; pos <= numberOfIndexes; ++pos) {
    block.fill(0);
    EncodeIndexDefinition(indexes[pos], block.data());
    add(block.data(), block.size());
  }
  const int32_t numbers[] = {static_cast<int32_t>(fields.size()),
                             numberOfIndexes,
                             FLocaleID,
                             FUserMajorVersion,
                             FUserMinorVersion,
                             FBlobBlockSize,
                             FEncrypted ? 1 : 0};
  add(numbers, sizeof numbers);
  for (const std::string* text : {&FEncryptionPassword, &FDescription}) {
    // The length goes before each text so that the boundary between them counts: "ab" and "c"
    // would otherwise give the same bytes as "a" and "bc".
    const uint32_t length = static_cast<uint32_t>(text->size());
    add(&length, sizeof length);
    signature += *text;
  }
  return signature;
}

} // namespace qorvan
