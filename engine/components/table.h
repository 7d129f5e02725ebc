#pragma once

// TQORVANTable: the dataset over one engine table, addressed by database and table name, on a core
// cursor of its own (the buffers' bookmarks are the record's key in index order, its record number in
// physical order, so positions, counts and record numbers come from the index without scans).
//
// Searching: Locate and filters as every cursor dataset; FindKey/FindNearest and SetRange over the leading
// fields of the active index; a master data source limits the table to the keys of the master's
// linked fields. Maintenance: CreateTable from FieldDefs and IndexDefs, AddIndex and DeleteIndex.
// Table properties answer on a closed table too. One thread.

#include "engine/components/cursor_dataset.h"
#include "engine/components/field_defs.h"
#include "engine/components/index_defs.h"
#include "platform/data/data_source.h"
#include "platform/data/field_defs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorvan {

class TDataCursor;

class TQORVANTable : public TQORVANCursorDataSet {
  // Key buffers: the search key, the range start and end, the range as applied, and the copy Cancel
  // restores.
  enum { kLookupKey, kRangeStart, kRangeEnd, kAppliedStart, kAppliedEnd, kSavedKey, kKeyBufferCount };

public:
  explicit TQORVANTable(platform::TComponent* owner = nullptr);
  ~TQORVANTable() override;

  const std::string& TableName() const { return FTableName; }
  // Closed only; a path sets DatabaseName to its folder and keeps the file name.
  void SetTableName(const std::string& value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The active index by name (empty: the primary index) or by its fields.
  const std::string& IndexName() const { return FFieldsIndex ? FEmpty : FIndexName; }
  void SetIndexName(const std::string& value);
  const std::string& IndexFieldNames() const { return FFieldsIndex ? FIndexName : FEmpty; }
  void SetIndexFieldNames(const std::string& value);
  std::string EngineVersion() const;

  // ---- Definitions for creating the table ----
  // The table's fields with their engine attributes: filled from the table when it describes its
  // fields, and what CreateTable creates.
  TQORVANFieldDefs& TableFieldDefs() { return FTableFieldDefs; }
  TQORVANIndexDefs& IndexDefs() { return FIndexDefs; }
  // What a new table is created with besides its definitions.
  struct TCreateOptions {
    int32_t LocaleID = 0;
    uint16_t UserMajorVersion = 1, UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password, Description; // UTF-8
    int32_t IndexPageSize = 4096, BlobBlockSize = 512;
    int32_t LastAutoIncValue = 0;
    // Full-text index: its fields (';'-separated, text or memo fields), its stop words (none given:
    // the engine's defaults) and the characters that separate words and that belong to words (empty:
    // the engine's defaults).
    std::string TextIndexFields;
    std::optional<std::vector<std::string>> TextIndexStopWords;
    std::string TextIndexSpaceChars, TextIndexIncludeChars;
  };
  // Creates the table from TableFieldDefs (or, when empty, the dataset's FieldDefs) and IndexDefs
  // (closed table). An index with ixPrimary makes the primary index, wherever it stands; a second one
  // is "Only one primary index allowed per table".
  void CreateTable(const TCreateOptions& options);
  void CreateTable() { CreateTable(TCreateOptions{}); }
  // Adds or drops an index (the table open exclusively, or closed: it is opened exclusively for it).
  // ixDescending without descending fields makes every key field descending. Dropping the active
  // index switches the table back to the primary index.
  void AddIndex(const std::string& name, const std::string& fields, const platform::TIndexOptions& options,
                const std::string& descFields = "", TIndexCompression compression = TIndexCompression::icNone,
                bool noKeyStatistics = false);
  void DeleteIndex(const std::string& name);
  // Drops every secondary index and a defined primary index (open exclusively, or closed); the table
  // goes back to its primary index.
  void DeleteAllIndexes();
  std::vector<std::string> GetIndexNames();
  void DeleteTable();

  // ---- Maintenance ----
  // Gives the closed table the fields of TableFieldDefs (or the dataset's FieldDefs) and the indexes of
  // IndexDefs, keeping its records: a field definition with FieldNo 0 is new and numbered after the
  // highest number present, the others keep theirs. LastAutoIncValue -1 keeps the table's value.
  // Values that do not fit the new fields go to OnDataLost (a stop leaves the table as it was).
  void AlterTable(const TCreateOptions& options, bool suppressBackups = false);
  // Removes every record (open exclusively, or closed).
  void EmptyTable();
  // Closed only; TableName follows the new name.
  void RenameTable(const std::string& newTableName);
  // A copy of the table's fields, indexes and (with `copyData`) visible records under a new name in the
  // database named `newDatabaseName` (a database component of the session, or a folder; empty: this
  // one). An existing table of that name is replaced.
  void CopyTable(const std::string& newDatabaseName, const std::string& newTableName, bool copyData = true);
  // Closed only: rewrites the records in the order of the index (empty: the primary index).
  void OptimizeTable(const std::string& optimizeIndexName = "", bool suppressBackups = false);
  // Closed only. Verify checks the table's files against each other and changes nothing; repair mends
  // what it finds. Findings go to the log events; true when nothing was found.
  bool VerifyTable();
  bool RepairTable(bool forceIndexRebuild = false);
  // The records the last RepairTable took away (a damaged record status, a record that broke a unique
  // index): 0 after a sound table or a verification, -1 when a remote table's repair cannot say.
  int32_t RecordsRemovedByRepair() const { return FRecordsRemovedByRepair; }
  // Closed only: a table written by an older version in the current format (its old files kept under
  // the upgrade extensions).
  void UpgradeTable();

  // ---- Delimited text and streams (open in browse mode, or closed) ----
  // Appends the rows of a delimited text file (CR LF lines); columns by the first line with
  // `readHeaders`, else by `fieldsToImport` (none: every field in order; an unknown name skips its
  // column). The number of records added.
  int32_t ImportTable(const std::string& fileToImport, char delimiter = ',', bool readHeaders = false,
                      const std::vector<std::string>& fieldsToImport = {},
                      const std::string& dateFormat = "yyyy-mm-dd",
                      const std::string& timeFormat = "hh:mm:ss.zzz ampm", char decSeparator = '.');
  // Writes the visible records (the fields of `fieldsToExport`, none: every field). The number written.
  int32_t ExportTable(const std::string& exportToFile, char delimiter = ',', bool writeHeaders = false,
                      const std::vector<std::string>& fieldsToExport = {},
                      const std::string& dateFormat = "yyyy-mm-dd",
                      const std::string& timeFormat = "hh:mm:ss.zzz ampm", char decSeparator = '.');
  // Adds the records of a table stream; SaveToStream replaces the stream with the visible records.
  void LoadFromStream(platform::TStream& sourceStream);
  void SaveToStream(platform::TStream& destStream);

  // ---- Provider answers ----
  std::string PSGetTableName() override;
  // A non-empty text becomes the table name.
  void PSSetCommandText(const std::string& text) override;
  // The fields' own key flags, else the fields of the first unique index the dataset has all of.
  std::string PSGetKeyFields() override;
  // The active index (by name or by fields), else the primary, else the first unique index: the
  // first of them whose fields the dataset all has; none when nothing fits.
  std::unique_ptr<platform::TIndexDef> PSGetDefaultOrder() override;
  // Parameters limit the open table to the keys they give (none: the range goes).
  void PSSetParams(const platform::TParams& params) override;

  // ---- Table properties (answer on a closed table too) ----
  bool Exists();
  std::string VersionNum();
  int32_t LocaleID();
  bool Encrypted();
  // Always empty: the password is never handed back (Encrypted tells whether there is one).
  std::string Password() { return {}; }
  std::string Description();
  uint16_t UserMajorVersion();
  uint16_t UserMinorVersion();
  double LastUpdated();
  int32_t IndexPageSize();
  int32_t BlobBlockSize();
  int32_t LastAutoIncValue();
  // The full-text index's fields (';'-separated), stop words (the list is the table's, valid until
  // the next call) and word characters (in ascending order).
  std::string TextIndexFields();
  const std::vector<std::string>& TextIndexStopWords();
  std::string TextIndexSpaceChars();
  std::string TextIndexIncludeChars();
  int32_t PhysicalRecordCount();
  int64_t TableSize();
  // The database's folder (on a remote session the server's name of the database), a backslash and
  // the table's name (open table); a table component given it as its name opens the same table.
  std::string FullTableName() const;

  // ---- Keys and ranges over the active index ----
  // Key editing: the table enters key state and field writes go into a key buffer (the search key, the
  // range start or the range end; Set... clears it, Edit... keeps it); Post keeps the values, Cancel
  // puts the previous ones back. KeyFieldCount is the number of leading key fields that count.
  void SetKey() { EditKeyBuffer(kLookupKey, true); }
  void EditKey() { EditKeyBuffer(kLookupKey, false); }
  void SetRangeStart() { EditKeyBuffer(kRangeStart, true); }
  void SetRangeEnd() { EditKeyBuffer(kRangeEnd, true); }
  void EditRangeStart() { EditKeyBuffer(kRangeStart, false); }
  void EditRangeEnd() { EditKeyBuffer(kRangeEnd, false); }
  int KeyFieldCount() const;
  void SetKeyFieldCount(int value);
  // The key fields of the active index (0 while closed), and the field object of key field `index`:
  // "Field index out of range" outside 0 .. IndexFieldCount - 1, "Cannot access index field '%s'"
  // for a key field without a field object (the hidden RecordID and RecordHash included).
  int IndexFieldCount();
  platform::TField& IndexFields(int index);
  // Searches the active index for the search key: exactly (true when found) or the nearest record.
  bool GotoKey();
  void GotoNearest();
  // The record whose leading key fields equal the values; true when found.
  bool FindKey(const std::vector<platform::TVariant>& values);
  // The first record at or after the values.
  void FindNearest(const std::vector<platform::TVariant>& values);
  // Limits the table to the keys between the range start and end (both needed) and goes to the first
  // record.
  void ApplyRange();
  // Only the records whose leading key fields lie between the two value lists.
  void SetRange(const std::vector<platform::TVariant>& startValues,
                const std::vector<platform::TVariant>& endValues);
  void CancelRange();
  bool Ranged() const { return FRanged; }

  // ---- Master and detail ----
  platform::TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
  // "Circular data links are not allowed" for a source over this table.
  void SetMasterSource(platform::TDataSource* source);
  const std::string& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const std::string& names) { FMasterLink.SetFieldNames(names); }
  // The master's fields named by MasterFields and this table's fields of the index that links them
  // (IndexName, else the index for IndexFieldNames, else the primary index); both empty without a
  // master dataset or master fields.
  void GetDetailLinkFields(std::vector<platform::TField*>& masterFields,
                           std::vector<platform::TField*>& detailFields);

  // Moves to the record another open component over the same table is on ("Source and destination
  // tables are incompatible" for another table).
  void GotoCurrent(TQORVANTable& other);

  // ---- Locks ----
  void LockTable();
  void UnlockTable();
  // The cursor's answers; false while closed.
  bool RecordIsLocked();
  bool TableIsLocked();
  bool LockSemaphore(int32_t value);
  bool UnlockSemaphore(int32_t value);

protected:
  TDataCursor* CreateHandle() override;
  void DestroyHandle() override;
  void InitCursorState() override;
  void ResetCursorState() override;
  platform::TRecordBuffer KeyRecordBuffer() override;
  void SetKeyFieldData(platform::TField& field, const void* buffer) override;
  // The closed table describes its fields through a cursor of its own.
  void InternalInitFieldDefs() override;
  bool GetCanModify() const override;
  void DoOnNewRecord() override;
  void EndKeyEdit(bool keep) override;
  // Cached updates put the range and key buffers aside, and the master range back after them.
  void SaveAndClearRanges() override;
  void RestoreRanges() override;
  void AfterCachedUpdates() override { ApplyMasterRange(); }

private:
  // A cursor on the table: the open one, or a new one (opened when `open`), released by the guard.
  class TTempCursor;
  std::unique_ptr<TDataCursor> MakeCursor(bool exclusive, bool open);
  // The cursor position of a field (its field number).
  std::vector<uint16_t> KeyFieldPositions() const;
  void SwitchIndex();
  std::string ResolvedIndexName();
  void ApplyMasterRange();
  void MasterChanged();

  // Key buffers: the search key, the range start and end, the range as applied, and the copy Cancel
  // restores.
  struct TKeyBuffer {
    bool Modified = false;
    int FieldCount = 0;
    std::vector<uint8_t> Record;
    bool operator==(const TKeyBuffer&) const = default;
  };
  void EditKeyBuffer(int index, bool clear);
  void ClearKeyBuffer(TKeyBuffer& buffer);
  void SetKeyValues(int index, const std::vector<platform::TVariant>& values);
  // Hands the range buffers to the cursor when they changed; true when it did.
  bool ApplyRangeToCursor();
  TKeyBuffer FKeyBuffers[kKeyBufferCount];
  TKeyBuffer* FKeyBuffer = nullptr;

  // The cursor the table owns while open (while caching FCursor is its copy's cursor).
  std::unique_ptr<TDataCursor> FOwnCursor;
  // What cached updates put aside.
  TKeyBuffer FSavedKeyBuffers[kKeyBufferCount];
  bool FSavedRanged = false;
  // The definition records of TableFieldDefs and IndexDefs for a create or an alter.
  struct TDefinitionRecords;
  TDefinitionRecords BuildDefinitionRecords(const TCreateOptions& options, bool alter);
  TQORVANFieldDefs FTableFieldDefs;
  TQORVANIndexDefs FIndexDefs;
  platform::TMasterDataLink FMasterLink;
  std::string FTableName;
  std::string FIndexName;
  std::string FEmpty;
  std::vector<std::string> FTempStopWords;
  bool FFieldsIndex = false;
  bool FExclusive = false;
  int32_t FRecordsRemovedByRepair = 0;
  bool FReadOnly = false;
  bool FRanged = false;
};

} // namespace qorvan
