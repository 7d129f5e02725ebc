#pragma once

// The main listener's data requests: databases, transactions, backups, cursors, records, record
// blocks and BLOBs of a logged-in session. Each group of handlers lives in a requests_*.cpp file and
// is installed through RegisterMainRequestHandler by RegisterDataRequestHandlers.
//
// Every handler reads its values in the request's order, checks each length and count against what
// the request holds and what the cursor allows (15002 for a value of the wrong size, 11308 for a
// handle or count that cannot be served), works on the session's own objects and packs its reply. An
// exception becomes the error reply; the connection stays.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

class TDataCursor;
class TDataDirectory;
class TFrameBuilder;
class TFrameReader;
class TServerSession;
class TServerThread;

// Installs every data request handler; later calls do nothing. Any thread.
void RegisterDataRequestHandlers();

namespace data_requests {

void RegisterDatabaseRequests();
void RegisterBackupRequests();
void RegisterCursorRequests();
void RegisterRecordRequests();
void RegisterRecordBlockRequests();
void RegisterBlobRequests();
void RegisterFilterRequests();
void RegisterStatementRequests();
void RegisterTableDefinitionRequests();
void RegisterProcedureRequests();
void RegisterTableFileRequests();

// The next value, which must hold exactly `size` bytes (else 15002).
std::string_view NextExact(TFrameReader& request, size_t size);
// A count of items that follow or are asked for: 0 ... limit, else 11308.
int32_t NextCount(TFrameReader& request, int32_t limit);
// `count` names (texts), each a plain table name (no path form).
std::vector<std::string> NextTableNames(TFrameReader& request, int32_t count);
// The session's cursor with that handle; 11308 when there is none.
TDataCursor& GetDataCursor(TServerSession& session, int32_t handle);
// The cursor a request names first, once the session holds `right` on its database (11288 before any
// other value is read).
TDataCursor& CursorWithRight(TServerThread& connection, TServerSession& session, int32_t right);
// Points a session cursor at a plain table name for a whole-table operation: exclusive and writable.
// A statement's result cursor is not the client's to point elsewhere (11308).
void UseWholeTable(TServerSession& session, TDataCursor& cursor, const std::string& name);
// An empty reply followed by the cursor's state block.
void ReplyCursorState(TServerThread& connection, TDataCursor& cursor);
// How many bytes of values one reply may carry: the server's frame cap less room for the header and
// the values around a block.
size_t MaxReplyBytes(TServerSession& session);
// Raises 11308 naming nothing: a value the request may not carry.
[[noreturn]] void RaiseInvalidRequest();

} // namespace data_requests
} // namespace qorvan
