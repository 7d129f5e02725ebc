// A remote cursor's table definitions and whole-table maintenance: data header, create, alter, empty,
// delete, rename, copy, and adding and dropping indexes. The server's twin cursor works on the table
// files; this side keeps the preconditions and checks the local road has, and keeps the table's
// description in line with what the request changed.

#include "engine/tables/remote_cursor.h"

#include "engine/core/remote_frame.h"
#include "engine/index/index_definition_rules.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/text_routines.h"
#include "engine/tables/remote_cursor_request.h"
#include "engine/tables/remote_table_definitions.h"

namespace qorvan {

namespace remote_cursor_definitions {

// 4.35: a copy says whether it copies the records; older servers always do.
constexpr int64_t kVersionCopyData = 43500;
// 4.25: an index build says whether data-lost questions are wanted.
constexpr int64_t kVersionIndexDataLost = 42500;

TErrorContext TableContext(const TDataCursor& cursor, const std::string& tableName) {
  TErrorContext context;
  context.TableName = tableName;
  context.DatabaseName = cursor.ProperDataDirectoryName();
  return context;
}

// A table name a request carries names a table in the database's own folder.
void CheckPlainName(const TDataCursor& cursor, const std::string& name) {
  if (!IsPlainTableName(name))
    RaiseError(QORVAN_OSEACCES, TableContext(cursor, name));
}

// Rounds the sizes and checks and completes the definitions as the local road does.
void CheckDefinitions(const TDataCursor& cursor, TNewTableOptions& options,
                      std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                      TIndexDefinitions& indexes) {
  options.IndexPageSize = RoundUpToEight(options.IndexPageSize);
  options.BlobBlockSize = RoundUpToEight(options.BlobBlockSize);
  CheckTableDefinition(options.LocaleID, options.Encrypted, options.Password, options.IndexPageSize,
                       options.BlobBlockSize, fields, numberOfIndexes, indexes, false,
                       TableContext(cursor, cursor.ProperTableName()));
}

// The preconditions of creating or altering a closed table, then its definitions checked and completed.
void PrepareDefinitions(TDataCursor& cursor, TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                        int numberOfIndexes, TIndexDefinitions& indexes) {
  // Refused before an open transaction is committed: an open cursor would lose its table.
  cursor.CheckNotOpen();
  cursor.CheckTransaction();
  cursor.CheckExclusive();
  cursor.CheckNotReadOnly();
  CheckPlainName(cursor, cursor.TableName());
  CheckDefinitions(cursor, options, fields, numberOfIndexes, indexes);
}

// The preconditions of deleting or renaming a closed table: an encrypted one needs its password here as
// on the local road (10498).
void CheckNamedTableChange(TDataCursor& cursor) {
  cursor.CheckTransaction();
  cursor.CheckNotOpen();
  std::string password;
  cursor.GetDataHeader(password);
}

// The preconditions of adding or dropping an index: the table open exclusively and writable.
void CheckIndexChange(TDataCursor& cursor, bool described) {
  cursor.CheckTransaction();
  cursor.CheckExclusive();
  cursor.CheckNotReadOnly();
  if (!cursor.IsOpen() || !described)
    cursor.CheckError(QORVAN_NEEDEXCLACCESS);
}

// The options both 470 and 480 carry after the Temporary flag, up to the text-index parameters.
void PackTableOptions(TFrameBuilder& body, const TNewTableOptions& options) {
  body.PackInt32(options.LocaleID);
  body.PackWord(options.UserMajorVersion);
  body.PackWord(options.UserMinorVersion);
  body.PackBool(options.Encrypted);
  body.PackString(options.Password);
  body.PackString(options.Description);
  body.PackInt32(options.IndexPageSize);
  body.PackInt32(options.BlobBlockSize);
  body.PackInt32(options.LastAutoIncID);
  PackTextIndexOptions(body, options);
}

} // namespace remote_cursor_definitions

void TRemoteCursor::AnswerDataLostCallback(TFrameReader& reply, TRemoteClient& client) {
  bool continueWork = false;
  bool stopAsking = false;
  try {
    const uint8_t cause = reply.Byte();
    const std::string context = reply.String();
    continueWork = reply.Bool();
    stopAsking = reply.Bool();
    FCursor.DoDataLost(cause, context, continueWork, stopAsking);
  } catch (...) {
    // A question that cannot be read, or a callback that fails, stops the change: the server waits for
    // an answer in any case.
    continueWork = false;
  }
  if (!continueWork)
    FDataLostStopped = true;
  TFrameBuilder& answer = client.BeginPack(request::kCallbackResponse);
  answer.PackBool(continueWork);
  answer.PackBool(stopAsking);
  client.EndPack();
  client.Send();
}

void TRemoteCursor::ReplaceTable(TRemoteTableInfo table) {
  FTable = std::make_shared<TRemoteTableInfo>(std::move(table));
  ShareTable(FCursor, FTable);
}

void TRemoteCursor::SettleIndexChange(const TRemoteTableInfo* table, uint8_t indexPos, TFrameReader& reply) {
  if (table)
    ReplaceTable(*table);
  // The reply's bookmark is one of the index the server cursor stands on.
  FCursor.FIndexPos = indexPos;
  FCursor.LoadIndexDescription();
  ReadCursorInfo(reply);
  FRangeInEffect = false;
}

TDataHeader TRemoteCursor::GetDataHeader(std::string& password) {
  using namespace remote_cursor_definitions;
  CheckPlainName(FCursor, FCursor.TableName());
  TCursorRequest request(*this, cursor_request::kGetDataHeader);
  request.Body().PackString(FCursor.TableName());
  TFrameReader& reply = request.Run(true);
  const std::string_view header = reply.Next();
  if (header.size() != data_header::kSize)
    RaiseShortReply();
  TDataHeader decoded = DecodeDataHeader(reinterpret_cast<const uint8_t*>(header.data()));
  password = reply.String();
  return decoded;
}

void TRemoteCursor::CreateTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                                int numberOfIndexes, TIndexDefinitions& indexes, bool leaveOpen) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  PrepareDefinitions(cursor, options, fields, numberOfIndexes, indexes);
  {
    TCursorRequest request(*this, cursor_request::kCreateTable);
    TFrameBuilder& body = request.Body();
    body.PackString(cursor.TableName());
    body.PackBool(cursor.Temporary());
    PackTableOptions(body, options);
    body.PackBool(options.OverwriteExisting);
    PackFieldDefinitions(body, fields);
    PackIndexDefinitions(body, numberOfIndexes, indexes);
    request.Run(false);
  }
  // A description of an older table of that name is not this one's.
  ShareTable(cursor, nullptr);
  if (leaveOpen)
    cursor.OpenCursor();
}

void TRemoteCursor::AlterTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields,
                               int numberOfIndexes, TIndexDefinitions& indexes,
                               const TAlterTableOptions& alterOptions) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  PrepareDefinitions(cursor, options, fields, numberOfIndexes, indexes);
  TCursorRequest request(*this, cursor_request::kAlterTable);
  TFrameBuilder& body = request.Body();
  body.PackString(cursor.TableName());
  PackTableOptions(body, options);
  body.PackBool(alterOptions.SuppressBackups);
  body.PackBool(alterOptions.SendProgress);
  body.PackBool(alterOptions.SendDataLost);
  PackFieldDefinitions(body, fields);
  PackIndexDefinitions(body, numberOfIndexes, indexes);
  FDataLostStopped = false;
  request.Run(false);
  ShareTable(cursor, nullptr);
}

void TRemoteCursor::EmptyTable() {
  TDataCursor& cursor = FCursor;
  cursor.CheckTransaction();
  cursor.CheckExclusive();
  cursor.CheckNotReadOnly();
  TCursorRequest request(*this, cursor_request::kEmptyTable);
  TFrameReader& reply = request.Run(false);
  FRangeInEffect = false;
  // A closed cursor's state names no position of this client.
  if (cursor.IsOpen())
    ReadCursorInfo(reply);
}

void TRemoteCursor::DeleteTable() {
  TDataCursor& cursor = FCursor;
  remote_cursor_definitions::CheckNamedTableChange(cursor);
  TCursorRequest request(*this, cursor_request::kDeleteTable);
  request.Body().PackString(cursor.TableName());
  request.Run(false);
  ShareTable(cursor, nullptr);
}

void TRemoteCursor::RenameTable(const std::string& newTableName) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  CheckNamedTableChange(cursor);
  const std::string name(TrimBlanks(newTableName));
  CheckPlainName(cursor, name);
  TCursorRequest request(*this, cursor_request::kRenameTable);
  request.Body().PackString(cursor.TableName());
  request.Body().PackString(name);
  request.Run(false);
  ShareTable(cursor, nullptr);
}

void TRemoteCursor::CopyTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                              const TCopyTableOptions& options) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  cursor.CheckTransaction();
  const std::string name(TrimBlanks(newTableName));
  CheckPlainName(cursor, name);
  TCursorRequest request(*this, cursor_request::kCopyTable);
  TFrameBuilder& body = request.Body();
  body.PackString(newDataDirectoryName);
  body.PackString(name);
  body.PackBool(options.CopyIndexes);
  body.PackBool(options.SendProgress);
  if (request.Client().RemoteEngineVersion >= kVersionCopyData)
    body.PackBool(options.CopyData);
  TFrameReader& reply = request.Run(false);
  if (cursor.IsOpen())
    ReadCursorInfo(reply);
}

void TRemoteCursor::AddIndex(TIndexDefinition& definition, bool primary, const TAddIndexOptions& options) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  CheckIndexChange(cursor, HasTable());
  if (primary) {
    definition.IndexName.clear();
    definition.KeyUnique = true;
  } else {
    definition.IndexName = std::string(TrimBlanks(definition.IndexName)).substr(0, kMaxIndexNameLength);
  }
  ComputeIndexKeySize(definition, primary, cursor.RemoteFieldLookup(), FTable->Header.IndexPageSize,
                      TableContext(cursor, cursor.ProperTableName()));
  TCursorRequest request(*this,
                         primary ? cursor_request::kAddPrimaryIndex : cursor_request::kAddSecondaryIndex);
  TFrameBuilder& body = request.Body();
  PackPosition(body);
  PackIndexDefinition(body, definition);
  body.PackBool(options.SendProgress);
  if (request.Client().RemoteEngineVersion >= kVersionIndexDataLost)
    body.PackBool(options.SendDataLost);
  FDataLostStopped = false;
  TFrameReader& reply = request.Run(false);
  // A build that this client stopped left the table as it was.
  if (FDataLostStopped) {
    SettleIndexChange(nullptr, cursor.IndexPos(), reply);
    return;
  }
  TRemoteTableInfo table = *FTable;
  if (primary) {
    table.Indexes.at(kPrimaryIndexPos) = definition;
  } else {
    table.Indexes.push_back(definition);
    table.IndexHeader.IndexCount = static_cast<uint8_t>(table.Indexes.size() - 1);
  }
  SettleIndexChange(&table, cursor.IndexPos(), reply);
}

void TRemoteCursor::DeleteIndex(const std::string& name) {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  CheckIndexChange(cursor, HasTable());
  TCursorRequest request(*this, cursor_request::kDeleteIndex);
  PackPosition(request.Body());
  request.Body().PackString(name);
  TFrameReader& reply = request.Run(false);
  const std::string_view wanted = TrimBlanks(name);
  TRemoteTableInfo table = *FTable;
  if (wanted.empty()) {
    table.Indexes.at(kPrimaryIndexPos) = AutoPrimaryIndexDefinition();
  } else {
    for (size_t position = 1; position < table.Indexes.size(); ++position)
      if (CompareTextIgnoreCase(TrimBlanks(table.Indexes[position].IndexName), wanted) == 0) {
        table.Indexes.erase(table.Indexes.begin() + static_cast<std::ptrdiff_t>(position));
        break;
      }
    table.IndexHeader.IndexCount = static_cast<uint8_t>(table.Indexes.size() - 1);
  }
  SettleIndexChange(&table, kPrimaryIndexPos, reply);
}

void TRemoteCursor::DeleteAllIndexes() {
  using namespace remote_cursor_definitions;
  TDataCursor& cursor = FCursor;
  CheckIndexChange(cursor, HasTable());
  TCursorRequest request(*this, cursor_request::kDeleteAllIndexes);
  PackPosition(request.Body());
  TFrameReader& reply = request.Run(false);
  TRemoteTableInfo table = *FTable;
  table.Indexes.assign(1, AutoPrimaryIndexDefinition());
  table.IndexHeader.IndexCount = 0;
  SettleIndexChange(&table, kPrimaryIndexPos, reply);
}

} // namespace qorvan
