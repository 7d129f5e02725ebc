// The request cycle of a remote cursor, its open and close, and the reading of the values every reply
// carries: the table's description, the cursor information block and records.

#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace qorvan {

namespace remote_cursor {

constexpr size_t kHeaderBlockSize = 512;
constexpr size_t kDefinitionBlockSize = 768;
constexpr int64_t kVersionTablePassword = 41600; // 4.16: the description carries the table password
constexpr size_t kMaxOriginLength = 100;
// Values of the cursor information block.
constexpr int kCursorInfoValues = 10;

std::string UpperName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), AsciiUpperChar);
  return name;
}

// The descriptions of the tables with an open cursor, per directory: the server sends a table's
// description only to the first cursor of its session's directory on that table.
struct TTableKey {
  const TDataDirectory* Directory;
  std::string Name;
  bool operator<(const TTableKey& other) const {
    return Directory != other.Directory ? std::less<>()(Directory, other.Directory) : Name < other.Name;
  }
};
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::map<TTableKey, std::weak_ptr<TRemoteTableInfo>>& Tables() {
  static std::map<TTableKey, std::weak_ptr<TRemoteTableInfo>> tables;
  return tables;
}

std::string CutTo(std::string text, size_t length) {
  if (text.size() > length)
    text.resize(length);
  return text;
}

} // namespace remote_cursor

TRemoteCursor::TRemoteCursor(TDataCursor& cursor, bool noRemoteCall) : FCursor(cursor) {
  if (noRemoteCall)
    return;
  TRemoteRequest request(cursor.DataSession().Remote(), cursor_request::kCreateCursor);
  request.Body().PackInt32(cursor.DataDirectory().RemoteID());
  cursor.FRemoteID = request.Run(false).Int32();
}

TRemoteCursor::~TRemoteCursor() {
  // A session that logged out took its server cursors with it.
  if (FCursor.FRemoteID == 0 || !FCursor.DataSession().LoggedIn())
    return;
  // The server frees its cursors with the database or the session at the latest.
  BestEffortCleanup([&] {
    TCursorRequest request(*this, cursor_request::kFreeCursor);
    request.Run(false);
  });
}

void TRemoteCursor::RaiseShortReply() const {
  TErrorContext context;
  context.RemoteName = FCursor.DataSession().Remote().RemoteLocation();
  context.TableName = FCursor.ProperTableName();
  context.DatabaseName = FCursor.ProperDataDirectoryName();
  RaiseError(QORVAN_UNCOMPRESS, context);
}

TDataHeader TRemoteCursor::Header() const {
  TDataHeader header = FTable->Header;
  header.LastAutoIncID = FLastAutoIncID;
  header.RecordCount = FTotalRecordCount;
  header.LastUpdated = FLastUpdated - kLastUpdatedOffset;
  return header;
}

// ---- Reading replies ----

void TRemoteCursor::ReadTableInfo(TFrameReader& reply) {
  using namespace remote_cursor;
  auto table = std::make_shared<TRemoteTableInfo>();
  auto block = [&](size_t size) {
    std::string_view value = reply.Next();
    if (value.size() != size)
      RaiseShortReply();
    return reinterpret_cast<const uint8_t*>(value.data());
  };
  table->ReadOnly = reply.Bool();
  table->MarkedReadOnly = reply.Bool();
  table->Header = DecodeDataHeader(block(kHeaderBlockSize));
  if (FCursor.DataSession().Remote().RemoteEngineVersion >= kVersionTablePassword)
    table->Password = reply.String();
  const uint16_t recordSize = table->Header.RecordLength;
  // Each definition is a value of 772 bytes: a count the reply cannot hold is refused before anything
  // is allocated.
  if (table->Header.FieldCount > reply.Remaining() / static_cast<int32_t>(kDefinitionBlockSize + 4) ||
      recordSize < kFirstFieldOffset)
    RaiseShortReply();
  for (uint16_t position = 1; position <= table->Header.FieldCount; ++position) {
    TFieldDefinition field = DecodeFieldDefinition(block(kDefinitionBlockSize));
    if (size_t{field.Offset} + field.DataSize + 1 > recordSize || field.Offset < kFirstFieldOffset)
      RaiseShortReply();
    field.FieldPos = position;
    table->Fields.push_back(std::move(field));
  }
  table->IndexHeader = DecodeIndexHeader(block(kHeaderBlockSize));
  if (table->IndexHeader.IndexCount >= kTextIndexPos)
    RaiseShortReply();
  for (int position = 0; position <= table->IndexHeader.IndexCount; ++position) {
    TIndexDefinition definition = DecodeIndexDefinition(block(kDefinitionBlockSize));
    if (definition.KeySize > kMaxKeyFieldBytes || definition.KeyFieldCount > kMaxKeyFields)
      RaiseShortReply();
    table->Indexes.push_back(std::move(definition));
  }
  table->TextIndex = DecodeIndexDefinition(block(kDefinitionBlockSize));
  table->BlobHeader = DecodeBlobHeader(block(kHeaderBlockSize));
  FTable = std::move(table);
}

void TRemoteCursor::ReadCursorInfo(TFrameReader& reply) {
  FSequenceNumber = reply.Int32();
  FRecordNumber = reply.Int32();
  FRecordCount = reply.Int32();
  FRecordsUsed = reply.Int32();
  FLastAutoIncID = reply.Int32();
  FLastUpdated = reply.Double();
  FTotalRecordCount = reply.Int32();
  std::string_view bookmark = reply.Next();
  if (bookmark.size() != FCursor.BookmarkSize())
    RaiseShortReply();
  FBookmark.assign(bookmark.begin(), bookmark.end());
  FBOF = reply.Bool();
  FEOF = reply.Bool();
}

void TRemoteCursor::ReadRecord(TFrameReader& reply, uint8_t* into) {
  std::string_view record = reply.Next();
  if (record.size() != FCursor.RecordSize())
    RaiseShortReply();
  FCurrentRecord.assign(record.begin(), record.end());
  if (into)
    std::memcpy(into, record.data(), record.size());
}

void TRemoteCursor::PackPosition(TFrameBuilder& body) const {
  std::vector<uint8_t> bookmark(FBookmark);
  bookmark.resize(FCursor.BookmarkSize(), 0);
  body.Pack(bookmark.data(), bookmark.size());
  body.PackBool(FBOF);
  body.PackBool(FEOF);
}

void TRemoteCursor::PackRecord(TFrameBuilder& body, const uint8_t* recordBuffer) const {
  // A stored BLOB chain is the server's to name: only a handle (a negative value) travels, a block
  // number goes as 0.
  std::vector<uint8_t> record(recordBuffer, recordBuffer + FCursor.RecordSize());
  for (const TFieldDefinition& field : FTable->Fields)
    if (field.DataType == dtBlob && GetInt32(record.data() + field.Offset + 1) > 0)
      PutInt32(record.data() + field.Offset + 1, 0);
  body.Pack(record.data(), record.size());
}

// ---- Open and close ----

void TRemoteCursor::ApplyTable() {
  using namespace remote_cursor;
  TDataCursor& cursor = FCursor;
  if (FTable->ReadOnly)
    cursor.FReadOnly = true;
  cursor.FMarkedReadOnly = FTable->MarkedReadOnly;
  if (cursor.FMarkedReadOnly)
    cursor.FReadOnly = true;
  cursor.FRecordSize = FTable->Header.RecordLength;
  cursor.FLocaleID = static_cast<uint32_t>(FTable->Header.LocaleID);
  cursor.FHasValidityChecks = cursor.FHasDefaultValues = cursor.FHasExpressionFields =
      cursor.FHasAutoIncFields = false;
  cursor.FFieldDefinitions.clear();
  const std::string origin = CutTo(cursor.DataDirectory().Name(), kMaxOriginLength);
  for (TFieldDefinition field : FTable->Fields) {
    if (IsAutoInc(field))
      cursor.FHasAutoIncFields = true;
    if (field.Required || !field.Minimum.empty() || !field.Maximum.empty())
      cursor.FHasValidityChecks = true;
    if (!field.Default.empty())
      cursor.FHasDefaultValues = true;
    field.FieldOrigin = CutTo(cursor.TableName() + "." + field.FieldName, kMaxOriginLength);
    field.OriginFieldNum = field.FieldNum;
    field.FieldDatabaseOrigin = origin;
    cursor.FFieldDefinitions.push_back(std::move(field));
  }
  cursor.FFieldCount = static_cast<uint16_t>(cursor.FFieldDefinitions.size());
  cursor.FCurrentRecord.assign(cursor.FRecordSize, 0);
  FCurrentRecord.assign(cursor.FRecordSize, 0);
}

std::shared_ptr<TRemoteTableInfo> TRemoteCursor::SharedTable(const TDataCursor& cursor) {
  using namespace remote_cursor;
  const TTableKey key{&cursor.DataDirectory(), UpperName(cursor.TableName())};
  std::lock_guard guard(TableLock());
  auto found = Tables().find(key);
  return found != Tables().end() ? found->second.lock() : nullptr;
}

void TRemoteCursor::ShareTable(const TDataCursor& cursor, const std::shared_ptr<TRemoteTableInfo>& table) {
  using namespace remote_cursor;
  const TTableKey key{&cursor.DataDirectory(), UpperName(cursor.TableName())};
  std::lock_guard guard(TableLock());
  Tables()[key] = table;
}

void TRemoteCursor::Open() {
  using namespace remote_cursor;
  TDataCursor& cursor = FCursor;
  FTable = SharedTable(cursor);
  const bool described = FTable != nullptr;
  TCursorRequest request(*this, cursor_request::kOpenCursor);
  request.Body().PackString(cursor.TableName());
  request.Body().PackBool(cursor.Exclusive());
  request.Body().PackBool(cursor.ReadOnly());
  TFrameReader& reply = request.Run(false);
  cursor.FIsOpen = true;
  try {
    if (!described) {
      ReadTableInfo(reply);
      ShareTable(cursor, FTable);
    }
    ApplyTable();
    // The index position follows the cursor information, whose bookmark has that index's size: it is
    // read from a copy first.
    TFrameReader ahead = reply;
    for (int value = 0; value < kCursorInfoValues; ++value)
      ahead.Next();
    cursor.FIndexPos = ahead.Byte();
    cursor.LoadIndexDescription();
    ReadCursorInfo(reply);
    reply.Byte();
  } catch (...) {
    Close();
    throw;
  }
}

void TRemoteCursor::Close() {
  TDataCursor& cursor = FCursor;
  if (cursor.FIsOpen && cursor.FRemoteID != 0 && cursor.DataSession().LoggedIn()) {
    // A close never fails; the server closes the table with the cursor's end at the latest.
    BestEffortCleanup([&] {
      TCursorRequest request(*this, cursor_request::kCloseCursor);
      request.Run(false);
    });
  }
  FTable.reset();
  FBlobs.clear(); // the server's close frees its copies
  FLocalValid = false;
  FLastCode = 0;
  FTableLocked = false;
  FLockedRecords.clear();
  FBookmark.clear();
  FCurrentRecord.clear();
  FSequenceNumber = FRecordNumber = FRecordCount = FRecordsUsed = FTotalRecordCount = 0;
  FBOF = FEOF = true;
}

} // namespace qorvan
