// The preconditions of a cursor's maintenance operations, table creation through a cursor, and the
// table information that answers from the open table or from a closed table's data file.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/table_creation.h"

namespace qorvan {

void TDataCursor::CheckExclusive() const {
  if (!FExclusive)
    CheckError(QORVAN_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() const {
  if (FReadOnly)
    CheckError(QORVAN_OSEACCES);
}

void TDataCursor::CheckNotOpen() const {
  if (FIsOpen)
    CheckError(QORVAN_TABLEOPEN);
}

// A result set with no source table skips the directory's transaction check. One that has a source
// table is checked like any other cursor.
void TDataCursor::CheckTransaction() {
  if (FResultSet && !FSourceTable)
    return;
  FDataDirectory.CheckTransaction();
}

void TDataCursor::CreateTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                              int numberOfIndexes, TIndexDefinitions& indexes, bool leaveOpen) {
  // A remote cursor hands the whole call on, so none of the checks below run on this side.
  if (FRemote)
    return FRemote->CreateTable(options, fields, numberOfIndexes, indexes, leaveOpen);
  CheckLocal();
  // An open cursor would lose its table to the new one.
  CheckNotOpen();
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  // The new table takes its temporary and result set flags from this cursor, not from the caller's
  // options.
  TCreateTableOptions how;
  how.Temporary = FTemporary;
  how.ResultSet = FResultSet;
  how.ErrorTableName = FErrorTableName;
  TDataTable* table = CreateTableInDirectory(FDataDirectory, FTableName, options, fields, numberOfIndexes,
                                             indexes, how, leaveOpen);
  // With no table handed back there is nothing to attach, and the cursor stays closed.
  if (!table)
    return;
  // The directory counted the new table once for this cursor; CloseCursor gives it back, also when
  // the opening fails.
  AttachDataTable(*table);
  try {
    OpenCursor(false, true);
  } catch (...) {
    // A null FDataTable means the failed opening has already let go of the table, so it is not
    // given back twice. The member is cleared before the close so that the cursor never points at
    // a table the directory may free; the local `table` still names it for the call.
    if (FDataTable) {
      FDataTable = nullptr;
      FDataDirectory.CloseDataTable(*table, {.FreeIfTemporary = true,
                                             .ResultSet = FResultSet,
                                             .SourceTable = FSourceTable,
                                             .SystemOpen = FSystemOpen});
    }
    throw;
  }
}

TDataHeader TDataCursor::GetDataHeader(std::string& password) const {
  if (!FDataTable)
    return ClosedTableHeader(password);
  TDataHeader header = FDataTable->GetDataHeader();
  password.clear();
  // The header holds only a digest, so the password's text is looked up among those the session
  // knows. It stays empty when the table is not encrypted or the session has no password with that
  // digest.
  if (header.Encrypted) {
    TMD5Digest digest;
    digest.Bytes = header.Digest;
    if (const TDataPassword* known = DataSession().FindPasswordByDigest(digest))
      password = known->Password().Reveal();
  }
  return header;
}

// Leaves `header` as the caller passed it when no table is open.
void TDataCursor::GetIndexHeader(TIndexHeader& header) const {
  if (FDataTable)
    header = IndexFile().GetHeader();
}

// Leaves `header` untouched when the cursor has no table or the table has no blob header.
void TDataCursor::GetBlobHeader(TBlobHeader& header) const {
  if (const TBlobHeader* blob = FDataTable ? FDataTable->GetBlobHeader() : nullptr)
    header = *blob;
}

void TDataCursor::SetFieldMapping(std::vector<TFieldDefinition> fields) {
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  // The check comes before any member changes, so an error raised here leaves the old mapping in
  // place.
  CheckFieldDefinitions(false, fields, true, context);
  FFieldDefinitions = std::move(fields);
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());
  PlaceComputedFieldsBehindRecord();
}

void TDataCursor::SetDefaultFieldMapping() {
  // On a server the origin is the directory's name, elsewhere its Directory() value.
  const std::string origin = DataSession().IsServer() ? FDataDirectory.Name() : FDataDirectory.Directory();
  SetDefaultFieldOrigins(FFieldDefinitions, FTableName, origin);
  PlaceComputedFieldsBehindRecord();
}

void TDataCursor::PlaceComputedFieldsBehindRecord() {
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  // Counted from the table's own record, so that mapping again does not move the fields further out.
  uint32_t size = FDataTable ? static_cast<uint32_t>(FDataTable->DataFile().BufferSize()) : FRecordSize;
  // `size` goes in as the record's own size and comes out with the computed fields added. With a
  // 100 byte table record and 20 bytes of computed fields, FRecordSize becomes 120, and a second
  // mapping starts from 100 again.
  FHasExpressionFields = PlaceComputedFields(FFieldDefinitions, size, context);
  FRecordSize = static_cast<uint16_t>(size);
  ForgetHeldRecord();
  // The buffers of an open cursor must match the new record size; bytes added by growth are zero.
  if (FIsOpen)
    for (std::vector<uint8_t>* buffer : {&FCurrentRecord, &FLastRecord, &FScratchRecord, &FHashRecord})
      buffer->resize(FRecordSize, 0);
}

std::string TDataCursor::Description() const {
  return TableHeader().Description;
}

double TDataCursor::LastUpdated() const {
  return TableHeader().LastUpdated + kLastUpdatedOffset;
}

bool TDataCursor::Encrypted() const {
  return TableHeader().Encrypted;
}

// Wants only the password that GetDataHeader fills in and drops the header.
std::string TDataCursor::Password() const {
  std::string password;
  GetDataHeader(password);
  return password;
}

int32_t TDataCursor::PhysicalPagesUsed() const {
  return FDataTable && IndexFile().IsOpen() ? IndexFile().IOBlocksUsed() : 0;
}

// Gives 0 for a closed cursor, a table without a blob file and a blob file that is not open.
int32_t TDataCursor::PhysicalBlocksUsed() const {
  const TBlobFile* blob = FDataTable ? FDataTable->BlobFile() : nullptr;
  return blob && blob->IsOpen() ? blob->IOBlocksUsed() : 0;
}

} // namespace qorvan
