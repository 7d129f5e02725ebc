// The table's maintenance: creating and altering it from its definitions, its indexes, emptying,
// renaming, copying, optimising, verifying, repairing and upgrading it, and delimited text and table
// streams over it. Each runs on the table's own cursor when open, else on a cursor made for it.

#include "engine/components/database.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/components/table_temp_cursor.h"
#include "engine/core/data_directory.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/text_routines.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"
#include "platform/data/db_error.h"

#include <algorithm>

namespace qorvan {

using namespace platform;

namespace {

// RecordID and RecordHash (any case) name the record's own number and hash as key fields; any other
// name gives 0.
uint16_t PseudoKeyField(const std::string& name) {
  // Zero works as "not a pseudo field" for both callers, which then look the name up among the
  // table's own fields.
  if (SameName(name, "RecordID"))
    return kRecordIDField;
  if (SameName(name, "RecordHash"))
    return kRecordHashField;
  return 0;
}

// The file's whole-index descending flag turns every key field descending, so it is set only when
// every key field is; an index descending on some of its fields keeps only their own flags.
bool WholeKeyDescending(const TIndexDefinition& definition, size_t keyFieldCount) {
  // Reads the per-field flags, so the caller must have filled KeyDescendingFields for these fields
  // first.
  for (size_t k = 0; k < keyFieldCount; ++k)
    if (!definition.KeyDescendingFields[k])
      return false;
  // Without this test an index with no key fields would pass the loop untouched and count as
  // descending.
  return keyFieldCount > 0;
}

} // namespace

// The table's definitions in the form the cursor's CreateTable and AlterTable take. In Indexes,
// slot 0 is the primary index, the secondary ones follow from slot 1, and the full-text index sits
// at kTextIndexPos.
struct TQORVANTable::TDefinitionRecords {
  std::vector<TFieldDefinition> Fields;
  TIndexDefinitions Indexes{};
  // Counts neither the primary index nor the full-text one.
  int SecondaryCount = 0;
  TNewTableOptions Options;
};

// Shared by CreateTable and AlterTable; `alter` changes only how the fields are numbered.
// Definitions it refuses raise an error here, before either caller has made a cursor.
TQORVANTable::TDefinitionRecords TQORVANTable::BuildDefinitionRecords(const TCreateOptions& createOptions,
                                                                      bool alter) {
  // The definitions given, else the table's persistent data fields, else the dataset's definitions.
  TQORVANFieldDefs definitions = FTableFieldDefs;
  if (definitions.Count() == 0)
    for (int i = 0; i < Fields().Count(); ++i) {
      const TField& field = Fields()[i];
      // Only data fields are stored in the table; calculated and lookup fields have no column to
      // create.
      if (field.FieldKind() != TFieldKind::fkData)
        continue;
      TQORVANFieldDef& added = definitions.Add(field.FieldName(), field.DataType(), 0, field.Required());
      added.Size = field.Size();
      added.FieldNo = field.FieldNo();
    }
  // The count is tested again, so the dataset's definitions serve only when the persistent fields
  // yielded none, for instance because all of them are calculated.
  if (definitions.Count() == 0)
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      const TFieldDef& def = FieldDefs()[i];
      TQORVANFieldDef& added = definitions.Add(def.Name, def.DataType, def.Size, def.Required());
      added.Size = def.Size;
      added.FieldNo = def.FieldNo;
    }
  if (definitions.Count() > kMaxFieldCount)
    DatabaseError("Too many fields", this);
  // A new table numbers its fields in order. An altered one keeps the numbers of its fields (the
  // engine matches old and new fields by them) and numbers the new ones after the highest.
  std::vector<uint16_t> numbers(static_cast<size_t>(definitions.Count()));
  // The highest number must be known before any new field is numbered, hence a pass of its own.
  // When creating, it stays 0 and is not used.
  int highest = 0;
  for (int i = 0; i < definitions.Count(); ++i)
    highest = std::max(highest, alter ? definitions[i].FieldNo : 0);
  for (int i = 0; i < definitions.Count(); ++i) {
    // A FieldNo of 0 marks a field new to the altered table. Altering fields numbered 1, 0, 5, 0
    // starts from a highest of 5 and gives 1, 6, 5, 7; creating from the same list gives 1, 2, 3,
    // 4.
    int number = !alter ? i + 1 : definitions[i].FieldNo != 0 ? definitions[i].FieldNo : ++highest;
    numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(number);
  }
  TDefinitionRecords records;
  std::vector<TFieldDefinition>& fields = records.Fields;
  for (int i = 0; i < definitions.Count(); ++i) {
    const TQORVANFieldDef& def = definitions[i];
    CheckFieldSize(def.DataType, def.Size);
    TFieldDefinition field;
    field.FieldNum = numbers[static_cast<size_t>(i)];
    field.FieldName = ToCore(def.Name);
    EncodeFieldType(def.DataType, field.DataType, field.SubType);
    if (field.DataType == dtUnknown)
      DatabaseErrorFmt(msg::FieldTypeUnsupported, def.Name, this);
    // A BCD field's Size is its number of decimals, not a length. A BCD of size 4 gets Length 0
    // and Decimals 4, while a string of size 20 gets Length 20 and Decimals 0.
    field.Length = static_cast<uint16_t>(def.DataType == ftBCD ? 0 : def.Size);
    field.Decimals = static_cast<uint8_t>(def.DataType == ftBCD ? def.Size : 0);
    field.Required = def.Required();
    field.Default = ToCore(def.DefaultValue);
    field.Minimum = ToCore(def.MinValue);
    field.Maximum = ToCore(def.MaxValue);
    field.Description = ToCore(def.Description);
    field.CharCase = static_cast<uint8_t>(def.CharCase);
    field.Compression = def.Compression;
    fields.push_back(field);
  }
  // Turns a key field's name into its field number, or raises when no field has it. The pseudo
  // names are tried first, so they win over a table field of the same name. `fields` and
  // `definitions` run in parallel, which lets one index serve both.
  auto fieldNumber = [&](const std::string& name) -> uint16_t {
    if (uint16_t pseudo = PseudoKeyField(name); pseudo != 0)
      return pseudo;
    for (size_t i = 0; i < fields.size(); ++i)
      if (SameName(definitions[static_cast<int>(i)].Name, name))
        return fields[i].FieldNum;
    DatabaseErrorFmt(msg::FieldNotFound, name, this);
  };
  TIndexDefinitions& indexes = records.Indexes;
  int secondary = 0;
  bool primarySeen = false;
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    const TQORVANIndexDef& def = FIndexDefs[i];
    bool primary = def.Has(TIndexOption::ixPrimary);
    // Two primary indexes cannot both be the table's primary index, wherever they stand in the list.
    if (primary && primarySeen)
      DatabaseError("Only one primary index allowed per table", this);
    primarySeen = primarySeen || primary;
    // Secondary indexes fill slots 1 to 30, so the 31st is refused before it can be given a slot.
    // The primary index does not count towards this limit.
    if (!primary && secondary >= 30)
      DatabaseError("Too many indexes", this);
    // The place in the list matters only among secondary indexes: a list of secondary, primary,
    // secondary fills slots 1, 0 and 2. Without a primary index slot 0 keeps its initial values.
    TIndexDefinition& slot = indexes[primary ? 0 : static_cast<size_t>(++secondary)];
    slot.IndexName = ToCore(def.Name);
    // A primary index is unique even when its options do not say so.
    slot.KeyUnique = primary || def.Has(TIndexOption::ixUnique);
    slot.KeyCaseInsensitive = def.Has(TIndexOption::ixCaseInsensitive);
    slot.KeyCompressionType = static_cast<uint8_t>(def.Compression);
    slot.NoKeyStatistics = def.NoKeyStatistics;
    std::vector<std::string> names = SplitFieldNames(def.Fields);
    std::vector<std::string> desc = SplitFieldNames(def.DescFields);
    // KeyFields has a fixed size, so the count is checked before the loop below writes into it.
    if (names.size() > slot.KeyFields.size())
      DatabaseError("Too many key fields", this);
    for (size_t k = 0; k < names.size(); ++k) {
      slot.KeyFields[k] = fieldNumber(names[k]);
      // With ixDescending and no list of descending fields, every key field descends. With a list,
      // only the fields it names do: keys A and B with B listed give false, true.
      slot.KeyDescendingFields[k] =
          (def.Has(TIndexOption::ixDescending) && desc.empty()) ||
          std::any_of(desc.begin(), desc.end(), [&](const std::string& d) { return SameName(d, names[k]); });
    }
    // Must follow the loop above, which sets the flags it reads. The option is needed too, so
    // naming every field in DescFields without ixDescending sets only the fields' own flags.
    slot.KeyDescending = def.Has(TIndexOption::ixDescending) && WholeKeyDescending(slot, names.size());
  }
  records.SecondaryCount = secondary;
  // The full-text index always takes the last slot; without fields it indexes nothing.
  TIndexDefinition& text = indexes[kTextIndexPos];
  text.IndexName = "Sys Text";
  text.KeyCompressionType = static_cast<uint8_t>(TIndexCompression::icFull);
  text.NoKeyStatistics = true;
  std::vector<std::string> textFields = SplitFieldNames(createOptions.TextIndexFields);
  if (textFields.size() > text.KeyFields.size())
    DatabaseError("Too many key fields", this);
  for (size_t k = 0; k < textFields.size(); ++k)
    text.KeyFields[k] = fieldNumber(textFields[k]);
  text.KeyFieldCount = static_cast<uint8_t>(textFields.size());
  TNewTableOptions& options = records.Options;
  if (createOptions.TextIndexStopWords) {
    // Creates an empty list first, so stop words given as an empty list stay distinct from none
    // given, where the option is left unset.
    options.TextIndexStopWords.emplace();
    for (const std::string& word : *createOptions.TextIndexStopWords)
      options.TextIndexStopWords->push_back(ToCore(word));
  }
  options.TextIndexSpaceChars = StrToCharSet(ToCore(createOptions.TextIndexSpaceChars));
  options.TextIndexIncludeChars = StrToCharSet(ToCore(createOptions.TextIndexIncludeChars));
  options.LocaleID = createOptions.LocaleID;
  options.UserMajorVersion = createOptions.UserMajorVersion;
  options.UserMinorVersion = createOptions.UserMinorVersion;
  options.Encrypted = createOptions.Encrypted;
  options.Password = ToCore(createOptions.Password);
  options.Description = ToCore(createOptions.Description);
  options.IndexPageSize = createOptions.IndexPageSize;
  options.BlobBlockSize = createOptions.BlobBlockSize;
  options.LastAutoIncID = createOptions.LastAutoIncValue;
  return records;
}

void TQORVANTable::CreateTable(const TCreateOptions& createOptions) {
  // The definitions are built before the database is taken into use, so a bad one fails with
  // nothing to release. `use` is declared before the cursor because locals are destroyed in
  // reverse order, and the cursor must go while the database is still held.
  CheckInactive();
  TDefinitionRecords records = BuildDefinitionRecords(createOptions, false);
  TDBFlagUse use(*this, dbfProperty);
  // Made exclusive but not opened, as there is no table to open until CreateTable has run.
  auto cursor = MakeCursor(true, false);
  cursor->CreateTable(records.Options, records.Fields, records.SecondaryCount, records.Indexes, false);
}

void TQORVANTable::AlterTable(const TCreateOptions& createOptions, bool suppressBackups) {
  CheckInactive();
  TDefinitionRecords records = BuildDefinitionRecords(createOptions, true);
  TDBFlagUse use(*this, dbfProperty);
  auto cursor = MakeCursor(true, false);
  // Declared after the cursor it refers to, so that it is destroyed first. The results of Progress
  // and DataLost tell the cursor which notifications to send.
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.Progress(OnAlterProgress);
  const bool sendDataLost = events.DataLost(OnDataLost);
  cursor->AlterTable(
      records.Options, records.Fields, records.SecondaryCount, records.Indexes,
      {.SuppressBackups = suppressBackups, .SendProgress = sendProgress, .SendDataLost = sendDataLost});
}

void TQORVANTable::AddIndex(const std::string& name, const std::string& fieldList,
                            const TIndexOptions& options, const std::string& descFields,
                            TIndexCompression compression, bool noKeyStatistics) {
  // An open table lends its own cursor, which may be shared, so exclusive use is checked before
  // anything changes. For a closed table the guard below makes and opens an exclusive cursor
  // instead.
  if (Active() && !FExclusive)
    FCursor->CheckExclusive();
  TTempCursor cursor(*this, dbfIndexDefs, true, true);
  TIndexDefinition definition;
  definition.IndexName = ToCore(name);
  definition.KeyUnique = options.count(TIndexOption::ixPrimary) || options.count(TIndexOption::ixUnique);
  definition.KeyCaseInsensitive = options.count(TIndexOption::ixCaseInsensitive) != 0;
  definition.KeyCompressionType = static_cast<uint8_t>(compression);
  definition.NoKeyStatistics = noKeyStatistics;
  std::vector<std::string> names = SplitFieldNames(fieldList);
  std::vector<std::string> desc = SplitFieldNames(descFields);
  // An index needs at least one key field, and the upper bound keeps the loop below inside the
  // fixed KeyFields array.
  if (names.empty() || names.size() > definition.KeyFields.size())
    DatabaseError("Invalid key fields", this);
  for (size_t k = 0; k < names.size(); ++k) {
    uint16_t pos = PseudoKeyField(names[k]);
    // Here a key field is given by its position in the open table, counted from 1, whereas
    // BuildDefinitionRecords gives field numbers. The two can differ once a table has been
    // altered.
    if (pos == 0) {
      TFieldDefinition& field = cursor->GetFieldDefinitionByName(ToCore(names[k]));
      // The position is found by comparing addresses: the lookup by name and the lookup by
      // position must return references to the same stored definition, not copies. For the table's
      // third field, pos becomes 3.
      for (int i = 1; i <= cursor->FieldCount(); ++i)
        if (&cursor->GetFieldDefinitionByPos(i) == &field)
          pos = static_cast<uint16_t>(i);
    }
    definition.KeyFields[k] = pos;
    // The same rule as in BuildDefinitionRecords: the option alone turns every field descending, a
    // list only those it names.
    definition.KeyDescendingFields[k] =
        (options.count(TIndexOption::ixDescending) && desc.empty()) ||
        std::any_of(desc.begin(), desc.end(), [&](const std::string& d) { return SameName(d, names[k]); });
  }
  definition.KeyDescending =
      options.count(TIndexOption::ixDescending) != 0 && WholeKeyDescending(definition, names.size());
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.Progress(OnIndexProgress);
  const bool sendDataLost = events.DataLost(OnDataLost);
  if (options.count(TIndexOption::ixPrimary))
    cursor->AddPrimaryIndex(definition, {.SendProgress = sendProgress, .SendDataLost = sendDataLost});
  else
    cursor->AddSecondaryIndex(definition, {.SendProgress = sendProgress, .SendDataLost = sendDataLost});
  // Refreshes the records held by the dataset around the current one, rather than going back to
  // the first as the methods that delete indexes do.
  if (Active())
    Resync({});
}

void TQORVANTable::DeleteIndex(const std::string& name) {
  if (Active() && !FExclusive)
    FCursor->CheckExclusive();
  TTempCursor cursor(*this, dbfIndexDefs, true, true);
  cursor->DeleteIndex(ToCore(name));
  // Runs after the deletion, so an exception there leaves the chosen order alone. The name is
  // cleared only when the table was ordered by this very index; otherwise FIndexName would go on
  // naming an index that is gone.
  if (!FFieldsIndex && SameName(FIndexName, name))
    FIndexName.clear();
  // The index just deleted may have been the one the records were read by, so the dataset starts
  // again from the first record.
  if (Active())
    First();
}

void TQORVANTable::DeleteAllIndexes() {
  if (Active() && !FExclusive)
    FCursor->CheckExclusive();
  TTempCursor cursor(*this, dbfIndexDefs, true, true);
  cursor->DeleteAllIndexes();
  // No index is left to select, whether the order was chosen by index name or by fields, so both
  // members are reset.
  FIndexName.clear();
  FFieldsIndex = false;
  if (Active())
    First();
}

void TQORVANTable::DeleteTable() {
  CheckInactive();
  // Exclusive and not opened, since the files themselves are to go.
  TTempCursor cursor(*this, dbfProperty, true, false);
  cursor->DeleteTable();
}

void TQORVANTable::EmptyTable() {
  // A pending edit must be settled before the records under it disappear.
  if (Active())
    CheckBrowseMode();
  TTempCursor cursor(*this, dbfProperty, true, true);
  cursor->EmptyTable();
  if (Active()) {
    // The position the dataset remembers belongs to a record that no longer exists, so it is
    // dropped before First reads the table again.
    CursorPosChanged();
    First();
  }
}

void TQORVANTable::RenameTable(const std::string& newTableName) {
  CheckInactive();
  TTempCursor cursor(*this, dbfProperty, true, false);
  // When this throws, the assignment below is skipped and FTableName still names the files as they
  // are.
  cursor->RenameTable(ToCore(newTableName));
  // The name the files now bear, as the cursor trimmed it.
  FTableName = FromCore(std::string(TrimBlanks(ToCore(newTableName))));
}

void TQORVANTable::CopyTable(const std::string& newDatabaseName, const std::string& newTableName,
                             bool copyData) {
  // Neither exclusive use nor a closed table is asked for, since the source is only read. An open
  // table's own cursor does the copying, which is why its position is handled with care below.
  TTempCursor cursor(*this, dbfProperty, false, true);
  // The target by the session's database of that name (a folder or the in-memory database), which is
  // opened for the copy like any database a dataset uses.
  std::string target;
  TQORVANSession* session = BoundDatabase().Session();
  TQORVANDatabase* targetDatabase = nullptr;
  // An empty database name opens nothing and leaves `target` empty. The session is needed only
  // when a database is named.
  if (!newDatabaseName.empty()) {
    if (session == nullptr)
      DatabaseError("Cannot perform this operation on a closed database", this);
    targetDatabase = &session->OpenDatabase(newDatabaseName);
  }
  // Pairs OpenDatabase with CloseDatabase on every way out, exceptions included. When no database
  // was opened it does nothing, and so never touches a session that may be null.
  struct TRelease {
    TQORVANSession* Session;
    TQORVANDatabase* Database;
    ~TRelease() {
      if (Database != nullptr)
        Session->CloseDatabase(*Database);
    }
  } release{session, targetDatabase};
  // A remote session names the server's database, which the server resolves; it has no folder here.
  if (targetDatabase != nullptr)
    target = targetDatabase->Handle().IsRemote()   ? targetDatabase->Handle().Name()
             : targetDatabase->Handle().InMemory() ? std::string(kMemoryDataDirectoryName)
                                                   : targetDatabase->Handle().Directory();
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.Progress(OnCopyProgress);
  // Brings the cursor to the dataset's current record before the copy moves it. Afterwards the
  // dataset is told that the position changed, and the second UpdateCursorPos takes the cursor
  // back to that record.
  if (Active())
    UpdateCursorPos();
  cursor->CopyTable(target, ToCore(newTableName), {.SendProgress = sendProgress, .CopyData = copyData});
  if (Active()) {
    CursorPosChanged();
    UpdateCursorPos();
  }
}

void TQORVANTable::OptimizeTable(const std::string& optimizeIndexName, bool suppressBackups) {
  CheckInactive();
  // The closed table's files are worked on through an exclusive cursor that is not opened
  // beforehand; verifying, repairing and upgrading do the same.
  TTempCursor cursor(*this, dbfProperty, true, false);
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.Progress(OnOptimizeProgress);
  cursor->OptimizeTable(ToCore(optimizeIndexName), suppressBackups, sendProgress);
}

bool TQORVANTable::VerifyTable() {
  CheckInactive();
  TTempCursor cursor(*this, dbfProperty, true, false);
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.SteppedProgress(OnVerifyProgress);
  const bool sendLog = events.Log(OnVerifyLog);
  // A verification removes nothing, so a count left by an earlier repair is cleared.
  FRecordsRemovedByRepair = 0;
  // Verification is the repair routine run with VerifyOnly set, so both methods share one result:
  // true for a sound table.
  return cursor->RepairTable({.VerifyOnly = true, .SendProgress = sendProgress, .SendLog = sendLog});
}

bool TQORVANTable::RepairTable(bool forceIndexRebuild) {
  CheckInactive();
  TTempCursor cursor(*this, dbfProperty, true, false);
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.SteppedProgress(OnRepairProgress);
  const bool sendLog = events.Log(OnRepairLog);
  // Cleared first, so a repair that ends in an exception does not leave the previous repair's
  // count standing.
  FRecordsRemovedByRepair = 0;
  const bool sound = cursor->RepairTable(
      {.SendProgress = sendProgress, .SendLog = sendLog, .ForceIndexRebuild = forceIndexRebuild});
  // Must be read here, because the cursor holding the count is released when the method returns.
  // It is stored whether or not the table came out sound.
  FRecordsRemovedByRepair = cursor->RecordsRemovedByRepair();
  return sound;
}

void TQORVANTable::UpgradeTable() {
  CheckInactive();
  TTempCursor cursor(*this, dbfProperty, true, false);
  TCursorEvents events(*this, *cursor);
  const bool sendProgress = events.SteppedProgress(OnUpgradeProgress);
  const bool sendLog = events.Log(OnUpgradeLog);
  cursor->UpgradeTable(sendProgress, sendLog);
}

// ---- Delimited text and streams ----

int32_t TQORVANTable::ImportTable(const std::string& fileToImport, char delimiter, bool readHeaders,
                                  const std::vector<std::string>& fieldsToImport,
                                  const std::string& dateFormat, const std::string& timeFormat,
                                  char decSeparator) {
  // As in the other text and stream methods, an open table is used through its own cursor, so a
  // pending edit is settled before records pass through it.
  if (Active())
    CheckBrowseMode();
  TTempCursor cursor(*this, dbfProperty, false, true);
  // Import and load pass true because they bring records in; export and save pass false because
  // they only read. Declared after the cursor, the guard ends its work before the cursor is
  // released.
  TBulkSync sync(*this, true);
  return ImportRecords(*cursor, fileToImport, delimiter, readHeaders, fieldsToImport, dateFormat, timeFormat,
                       decSeparator);
}

int32_t TQORVANTable::ExportTable(const std::string& exportToFile, char delimiter, bool writeHeaders,
                                  const std::vector<std::string>& fieldsToExport,
                                  const std::string& dateFormat, const std::string& timeFormat,
                                  char decSeparator) {
  if (Active()) {
    CheckBrowseMode();
    // Starts the shared cursor from the dataset's current record, which may differ from where the
    // cursor stands; SaveToStream does the same.
    UpdateCursorPos();
  }
  TTempCursor cursor(*this, dbfProperty, false, true);
  TBulkSync sync(*this, false);
  return ExportRecords(*cursor, exportToFile, delimiter, writeHeaders, fieldsToExport, dateFormat, timeFormat,
                       decSeparator);
}

void TQORVANTable::LoadFromStream(TStream& sourceStream) {
  if (Active())
    CheckBrowseMode();
  // Opened without exclusive use when the table is closed, as for import.
  TTempCursor cursor(*this, dbfProperty, false, true);
  TBulkSync sync(*this, true);
  LoadRecords(*cursor, sourceStream);
}

void TQORVANTable::SaveToStream(TStream& destStream) {
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  TTempCursor cursor(*this, dbfProperty, false, true);
  TBulkSync sync(*this, false);
  SaveRecords(*cursor, destStream);
}

} // namespace qorvan
