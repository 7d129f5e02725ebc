// A remote cursor's whole-table maintenance, text files and table streams: one request each to the
// server's twin cursor, whose reports come back to this cursor's callbacks while the request runs.

#include "engine/core/remote_client.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/silent_abort.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"
#include "engine/tables/remote_table_definitions.h"
#include "engine/tables/table_stream.h"

#include <algorithm>
#include <limits>

namespace qorvan {

namespace remote_cursor_table_files {

// Servers from 4.17 read a stream's mode and a load's SendErrors; from 4.19 a cache error question
// carries the retrying flag.
constexpr int64_t kVersionStreamMode = 41700;
constexpr int64_t kVersionCacheErrorRetrying = 41900;

// The values 560 and 570 share after the position.
void PackTextTransfer(TFrameBuilder& body, const std::string& fileName, char delimiter,
                      const std::vector<TFieldDefinition>& fields, const std::string& dateFormat,
                      const std::string& timeFormat, char decSeparator, bool headers, bool sendProgress) {
  body.PackString(fileName);
  body.PackByte(static_cast<uint8_t>(delimiter));
  PackFieldDefinitions(body, fields);
  body.PackString(dateFormat);
  body.PackString(timeFormat);
  body.PackByte(static_cast<uint8_t>(decSeparator));
  body.PackBool(headers);
  body.PackBool(sendProgress);
}

} // namespace remote_cursor_table_files

void TRemoteCursor::CheckWholeTable() {
  FCursor.CheckTransaction();
  FCursor.CheckNotOpen();
  FCursor.CheckExclusive();
  FCursor.CheckNotReadOnly();
}

bool TRemoteCursor::RepairTable(const TRepairOptions& options) {
  FCursor.CheckTransaction();
  FCursor.CheckNotOpen();
  FCursor.CheckExclusive();
  if (!options.VerifyOnly)
    FCursor.CheckNotReadOnly();
  TCursorRequest request(*this, cursor_request::kRepairTable);
  TFrameBuilder& body = request.Body();
  body.PackString(FCursor.TableName());
  body.PackBool(options.VerifyOnly);
  body.PackBool(options.FixBlobSignatures);
  body.PackBool(options.SendProgress);
  body.PackBool(options.SendLog);
  body.PackBool(options.ForceIndexRebuild);
  return request.Run(false).Bool();
}

void TRemoteCursor::UpgradeTable(bool sendProgress, bool sendLog) {
  CheckWholeTable();
  TCursorRequest request(*this, cursor_request::kUpgradeTable);
  TFrameBuilder& body = request.Body();
  body.PackString(FCursor.TableName());
  body.PackBool(sendProgress);
  body.PackBool(sendLog);
  request.Run(false);
}

void TRemoteCursor::OptimizeTable(const std::string& indexName, bool suppressBackups, bool sendProgress) {
  CheckWholeTable();
  TCursorRequest request(*this, cursor_request::kOptimizeTable);
  TFrameBuilder& body = request.Body();
  body.PackString(FCursor.TableName());
  body.PackString(indexName);
  body.PackBool(suppressBackups);
  body.PackBool(sendProgress);
  request.Run(false);
}

void TRemoteCursor::ImportTable(const std::string& fileName, char delimiter,
                                const std::vector<TFieldDefinition>& fields, const std::string& dateFormat,
                                const std::string& timeFormat, char decSeparator, bool readHeaders,
                                bool sendProgress) {
  TCursorRequest request(*this, cursor_request::kImportTable);
  PackPosition(request.Body());
  remote_cursor_table_files::PackTextTransfer(request.Body(), fileName, delimiter, fields, dateFormat,
                                              timeFormat, decSeparator, readHeaders, sendProgress);
  ReadCursorInfo(request.Run(false));
}

void TRemoteCursor::ExportTable(const std::string& fileName, char delimiter,
                                const std::vector<TFieldDefinition>& fields, const std::string& dateFormat,
                                const std::string& timeFormat, char decSeparator, bool writeHeaders,
                                bool sendProgress) {
  TCursorRequest request(*this, cursor_request::kExportTable);
  PackPosition(request.Body());
  remote_cursor_table_files::PackTextTransfer(request.Body(), fileName, delimiter, fields, dateFormat,
                                              timeFormat, decSeparator, writeHeaders, sendProgress);
  ReadCursorInfo(request.Run(false));
}

void TRemoteCursor::LoadFromStream(const uint8_t* sourceBuffer, int64_t sourceBufferSize, uint8_t mode,
                                   bool sendProgress, bool sendErrors) {
  if (sourceBufferSize > std::numeric_limits<int32_t>::max())
    RaiseError(QORVAN_REMOTEINVREQUEST);
  const auto size = static_cast<int32_t>(sourceBuffer ? std::max<int64_t>(sourceBufferSize, 0) : 0);
  TCursorRequest request(*this, cursor_request::kLoadFromStream);
  const bool newServer =
      request.Client().RemoteEngineVersion >= remote_cursor_table_files::kVersionStreamMode;
  TFrameBuilder& body = request.Body();
  PackPosition(body);
  body.PackInt32(size);
  body.Pack(sourceBuffer, static_cast<size_t>(size));
  if (newServer)
    body.PackByte(mode);
  body.PackBool(sendProgress);
  if (newServer)
    body.PackBool(sendErrors);
  FLoadAborted = false;
  try {
    ReadCursorInfo(request.Run(false));
  } catch (const EQORVANEngineError&) {
    if (FLoadAborted)
      throw EAbort();
    throw;
  }
}

void TRemoteCursor::SaveToStream(std::vector<uint8_t>& destBuffer, uint8_t mode, bool sendProgress) {
  TCursorRequest request(*this, cursor_request::kSaveToStream);
  TFrameBuilder& body = request.Body();
  PackPosition(body);
  if (request.Client().RemoteEngineVersion >= remote_cursor_table_files::kVersionStreamMode)
    body.PackByte(mode);
  body.PackBool(sendProgress);
  TFrameReader& reply = request.Run(true);
  const int32_t size = reply.Int32();
  const std::string_view stream = reply.Next();
  if (size < 0 || stream.size() != static_cast<size_t>(size))
    RaiseShortReply();
  destBuffer.assign(stream.begin(), stream.end());
  ReadCursorInfo(reply);
}

void TRemoteCursor::AnswerCacheErrorCallback(TFrameReader& reply, TRemoteClient& client) {
  uint8_t response = table_stream::kResponseFail;
  try {
    const std::string_view record = reply.Next();
    const std::string_view oldRecord = reply.Next();
    const int32_t recordNumber = reply.Int32();
    const uint8_t operationType = reply.Byte();
    const bool retrying =
        client.RemoteEngineVersion >= remote_cursor_table_files::kVersionCacheErrorRetrying && reply.Bool();
    TLastError recorded;
    client.UnpackErrorContext(reply, recorded.Context);
    // The error's code follows its fields; a server that does not send it leaves the message, as an
    // error of the remote connection.
    recorded.ErrorNumber = reply.Remaining() > 0 ? reply.Word() : QORVAN_REMOTEUNKNOWN;
    // Records of another size are not this cursor's: the error is passed on.
    if (record.size() == FCursor.RecordSize() && oldRecord.size() == FCursor.RecordSize()) {
      std::vector<uint8_t> recordBuffer(record.begin(), record.end());
      std::vector<uint8_t> oldRecordBuffer(oldRecord.begin(), oldRecord.end());
      const EQORVANEngineError error(recorded.ErrorNumber, recorded);
      response = FCursor.CacheError(recordNumber, recordBuffer.data(), oldRecordBuffer.data(), error,
                                    operationType, retrying);
      // The answer is one byte: a record the handler changed before asking for a retry cannot reach
      // the server, which would try its own copy again and ask once more without end. The error is
      // passed on instead, and the apply fails with the changes kept in the cache.
      FLoadAborted = response == table_stream::kResponseAbort;
      if (response == table_stream::kResponseRetry &&
          !std::equal(recordBuffer.begin(), recordBuffer.end(), record.begin()))
        response = table_stream::kResponseFail;
    }
  } catch (...) {
    // A question that cannot be read, or a handler that fails, passes the error on: the server
    // waits for an answer in any case.
    response = table_stream::kResponseFail;
  }
  client.BeginPack(request::kCallbackResponse).PackByte(response);
  client.EndPack();
  client.Send();
}

} // namespace qorvan
