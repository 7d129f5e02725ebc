// Field definitions and table information of a cursor.

#include "engine/tables/data_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/tables/closed_table_header.h"
#include "engine/tables/remote_cursor.h"

#include <string>

namespace qorvan {

namespace {

// Answers questions about a cursor's fields, indexes and table header from the remote cursor, the
// open table's files or the header of a closed table. Two sets of field definitions are kept
// apart: the cursor's own mapping in FFieldDefinitions, and the physical fields of the data file,
// to which OriginFieldNum leads. TableHeader chooses the source for the header values. The setters
// and counters near the end go straight to the data file, so they need an open local table.
// Lookups that must succeed raise an out-of-range error naming the field, while others return null
// or false.
[[noreturn]] void RaiseFieldError(const TDataCursor& cursor, const std::string& field) {
  TErrorContext context;
  context.TableName = cursor.ProperTableName();
  context.DatabaseName = cursor.ProperDataDirectoryName();
  context.FieldName = field;
  RaiseError(QORVAN_OUTOFRANGE, context);
}

} // namespace

// Returns a copy, so changing it does not change the table. A remote cursor that holds no table
// yet falls through to ClosedTableHeader, which asks the remote side. On a closed local table each
// call reads the header from the file again, so fetch it once when several values are needed.
TDataHeader TDataCursor::TableHeader() const {
  if (FRemote && FRemote->HasTable())
    return FRemote->Header();
  if (FDataTable)
    return FDataTable->GetDataHeader();
  // Only there to satisfy the call; whatever is put into it is dropped. A caller that needs the
  // password calls ClosedTableHeader itself.
  std::string password;
  return ClosedTableHeader(password);
}

TDataHeader TDataCursor::ClosedTableHeader(std::string& password) const {
  if (FRemote)
    return FRemote->GetDataHeader(password);
  CheckLocal();
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  return ReadClosedDataHeader(DataSession(), FDataDirectory.DataTableFileName(FTableName), context, password,
                              FDataDirectory.InMemory());
}

uint32_t TDataCursor::LocaleID() const {
  // An open cursor answers from its own field without copying a header, which matters to callers
  // that ask once per field and record, such as CalculateExpressionFields.
  return FIsOpen ? FLocaleID : static_cast<uint32_t>(TableHeader().LocaleID);
}

uint16_t TDataCursor::UserMajorVersion() const {
  return TableHeader().UserMajorVersion;
}

uint16_t TDataCursor::UserMinorVersion() const {
  return TableHeader().UserMinorVersion;
}

std::string TDataCursor::VersionNum() const {
  return TDataEngine::VersionToStr(TableHeader().VersionNum);
}

// Positions count from 1: with five fields, 5 returns element 4, while 0 and 6 raise. The
// reference leads into the cursor's mapping, so writing through it changes the mapping.
TFieldDefinition& TDataCursor::GetFieldDefinitionByPos(int fieldIndex) {
  if (fieldIndex < 1 || fieldIndex > static_cast<int>(FFieldDefinitions.size()))
    RaiseFieldError(*this, std::to_string(fieldIndex));
  return FFieldDefinitions[fieldIndex - 1];
}

TFieldDefinition& TDataCursor::GetFieldDefinitionByNumber(int fieldNum) {
  for (TFieldDefinition& field : FFieldDefinitions)
    if (field.FieldNum == fieldNum)
      return field;
  RaiseFieldError(*this, std::to_string(fieldNum));
}

// The same argument means two things: a FieldNum while the structure is being altered, a position
// at other times.
TFieldDefinition& TDataCursor::GetFieldDefinition(int fieldNum) {
  return FAlteringStructure ? GetFieldDefinitionByNumber(fieldNum) : GetFieldDefinitionByPos(fieldNum);
}

// Case is ignored and the first match wins. An unknown name raises, so ask FieldExists first where
// that is not wanted.
TFieldDefinition& TDataCursor::GetFieldDefinitionByName(const std::string& name) {
  for (TFieldDefinition& field : FFieldDefinitions)
    if (CompareTextIgnoreCase(field.FieldName, name) == 0)
      return field;
  RaiseFieldError(*this, name);
}

bool TDataCursor::FieldExists(const std::string& name) const {
  for (const TFieldDefinition& field : FFieldDefinitions)
    if (CompareTextIgnoreCase(field.FieldName, name) == 0)
      return true;
  return false;
}

// Replaces the whole definition, including its FieldNum, OriginFieldNum and expression tokens.
void TDataCursor::UpdateFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer) {
  GetFieldDefinitionByPos(fieldIndex) = buffer;
}

const TIndexDefinition& TDataCursor::GetIndexDefinition(uint8_t indexPos) const {
  if (FRemote)
    return RemoteIndexDefinition(indexPos);
  return IndexFile().GetIndexDefinition(indexPos);
}

bool TDataCursor::IndexExists(const std::string& name) const {
  if (FRemote) {
    // IndexCount leaves out the index at position 0, hence the <=: with a count of 2, positions 0,
    // 1 and 2 are compared.
    for (int position = 0; position <= IndexCount(); ++position)
      if (CompareTextIgnoreCase(GetIndexDefinition(static_cast<uint8_t>(position)).IndexName, name) == 0)
        return true;
    return false;
  }
  return IndexFile().IndexExists(name);
}

uint8_t TDataCursor::IndexCount() const {
  if (FRemote)
    return FRemote->HasTable() ? FRemote->Table().IndexHeader.IndexCount : 0;
  return IndexFile().IndexCount();
}

bool TDataCursor::AutoPrimaryIndex() const {
  return IndexFile().AutoPrimaryIndex();
}

// A remote cursor without a table has 0 fields; a local one must have its table open.
uint16_t TDataCursor::PhysicalFieldCount() const {
  if (FRemote)
    return FRemote->HasTable() ? static_cast<uint16_t>(FRemote->Table().Fields.size()) : 0;
  return FDataTable->DataFile().FieldCount();
}

// Counts the blocks in use in the data file, not the records as TotalRecordCount does, so the two
// may differ.
int32_t TDataCursor::PhysicalRecordsUsed() const {
  if (FRemote)
    return FRemote->RecordsUsed();
  return FDataTable ? FDataTable->DataFile().IOBlocksUsed() : 0;
}

int32_t TDataCursor::TotalRecordCount() const {
  if (FRemote)
    return FRemote->TotalRecordCount();
  return FDataTable ? FDataTable->DataFile().RecordCount() : 0;
}

// Each local part is 0 without an open table, so a closed local cursor reports 0.
int64_t TDataCursor::TableSize() const {
  if (FRemote)
    return FRemote->TableSize();
  return DataFileSize() + IndexFileSize() + BlobFileSize();
}

int32_t TDataCursor::IndexPageSize() const {
  return TableHeader().IndexPageSize;
}

int32_t TDataCursor::BlobBlockSize() const {
  return TableHeader().BlobBlockSize;
}

// ---- The table's own definitions and header values ----

TFieldDefinition& TDataCursor::GetPhysicalFieldDefinition(int fieldNum) {
  // Counted before anything else, so remote and failing lookups are included.
  ++FFieldDefinitionLookups;
  if (FRemote)
    return RemotePhysicalField(fieldNum);
  TDataFile& file = FDataTable->DataFile();
  // Follows the same number-or-position rule as GetFieldDefinition; a null from the file becomes
  // an error below.
  TFieldDefinition* field =
      FAlteringStructure ? file.GetFieldDefinitionByNumber(fieldNum) : file.GetFieldDefinitionByPos(fieldNum);
  if (!field)
    RaiseFieldError(*this, std::to_string(fieldNum));
  return *field;
}

// An unknown name gives null here, not an error. For a remote table the name only finds the
// FieldNum, and the result is the definition RemotePhysicalField returns, not the element of the
// list.
TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionByName(const std::string& name) {
  if (FRemote) {
    if (!FRemote->HasTable())
      return nullptr;
    for (const TFieldDefinition& field : FRemote->Table().Fields)
      if (CompareTextIgnoreCase(field.FieldName, name) == 0)
        return &RemotePhysicalField(field.FieldNum);
    return nullptr;
  }
  return FDataTable->DataFile().GetFieldDefinitionByName(name);
}

uint16_t TDataCursor::GetPhysicalFieldNumber(const std::string& name) {
  return FDataTable->DataFile().GetFieldNumber(name);
}

// Goes from the cursor's name for a field to the table's field by OriginFieldNum, so a renamed
// column is still found: one called Total with origin 3 gives table field 3. Null means either an
// unknown name or a field with origin 0, which has no stored field behind it.
TFieldDefinition* TDataCursor::GetPhysicalFieldDefinitionForFieldName(const std::string& name) {
  for (const TFieldDefinition& field : FFieldDefinitions)
    if (CompareTextIgnoreCase(field.FieldName, name) == 0)
      return field.OriginFieldNum == 0
                 ? nullptr
                 : FDataTable->DataFile().GetFieldDefinitionByNumber(field.OriginFieldNum);
  return nullptr;
}

void TDataCursor::UpdatePhysicalFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer) {
  FDataTable->DataFile().UpdateFieldDefinitionByPos(fieldIndex, buffer);
}

uint16_t TDataCursor::BlobFieldCount() const {
  if (FRemote)
    return TableHeader().BlobFieldCount;
  return FDataTable->DataFile().BlobFieldCount();
}

int32_t TDataCursor::LastRecordID() const {
  return FDataTable->DataFile().GetLastRecordID();
}

// CopyTable calls this after its records are in, to carry the source's last record ID over to the
// copy.
void TDataCursor::SetLastRecordID(int32_t value) {
  FDataTable->DataFile().SetLastRecordID(value);
}

int32_t TDataCursor::NextRecordID() {
  return FDataTable->DataFile().GetNextRecordID();
}

// Read through TableHeader, so it also works on a remote or closed table; the setter below needs
// an open local one.
int32_t TDataCursor::LastAutoIncID() const {
  return TableHeader().LastAutoIncID;
}

void TDataCursor::SetLastAutoIncID(int32_t value) {
  FDataTable->DataFile().SetLastAutoIncID(value);
}

int32_t TDataCursor::LastBlobSignature() const {
  return FDataTable->DataFile().GetLastBlobSignature();
}

void TDataCursor::SetLastBlobSignature(int32_t value) {
  FDataTable->DataFile().SetLastBlobSignature(value);
}

// The open BLOB buffers draw their signatures from this same data file call, through the callback
// set up in Blobs.
int32_t TDataCursor::NextBlobSignature() {
  return FDataTable->DataFile().GetNextBlobSignature();
}

int32_t TDataCursor::NextFreeRecordNumber() const {
  return FDataTable->DataFile().GetNextFreeRecordNumber();
}

void TDataCursor::SetNextFreeRecordNumber(int32_t value) {
  FDataTable->DataFile().SetNextFreeRecordNumber(value);
}

// Needs an open table, whereas TotalRecordCount answers 0 without one.
void TDataCursor::SetTotalRecordCount(int32_t value) {
  FDataTable->DataFile().SetRecordCount(value);
}

void TDataCursor::IncRecordCount() {
  FDataTable->DataFile().IncRecordCount();
}

void TDataCursor::DecRecordCount() {
  FDataTable->DataFile().DecRecordCount();
}

int64_t TDataCursor::DataFileSize() const {
  return FDataTable ? FDataTable->DataFile().GetFileSize() : 0;
}

int64_t TDataCursor::IndexFileSize() const {
  return FDataTable ? IndexFile().GetFileSize() : 0;
}

// The table may have no BLOB file object, or one that is not open; both count as 0 bytes.
int64_t TDataCursor::BlobFileSize() const {
  const TBlobFile* blob = FDataTable ? FDataTable->BlobFile() : nullptr;
  return blob && blob->IsOpen() ? blob->GetFileSize() : 0;
}

} // namespace qorvan
