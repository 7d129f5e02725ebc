#pragma once

// Request codes of the data requests a remote session sends about databases, transactions, backups,
// cursors, BLOBs and record blocks, and the one scope every such request runs in.
//
// TRemoteRequest keeps the order every remote operation follows: the session's request lock, the
// connection check (interactive reconnect), the code and body, the send and receive with one
// reconnect, the error check, the reply values, and the lock released however the scope is left.

#include "engine/core/remote_client.h"

#include <cstdint>
#include <functional>

namespace qorvan {

namespace data_request {
inline constexpr uint16_t kRemoveMemoryTables = 41;
inline constexpr uint16_t kGetTableNames = 50;
inline constexpr uint16_t kOpenDataDirectory = 60;
inline constexpr uint16_t kCloseDataDirectory = 70;
inline constexpr uint16_t kAddPassword = 80;
inline constexpr uint16_t kDeletePassword = 90;
inline constexpr uint16_t kDeleteAllPasswords = 100;
inline constexpr uint16_t kStartTransaction = 110;
inline constexpr uint16_t kCommitTransaction = 120;
inline constexpr uint16_t kRollbackTransaction = 130;
inline constexpr uint16_t kBackup = 131;
inline constexpr uint16_t kBackupInfo = 132;
inline constexpr uint16_t kRestore = 133;
inline constexpr uint16_t kTableExists = 450;
} // namespace data_request

// Server callbacks served while a request runs (result 11284; the type is the reply's first word).
namespace server_callback {
inline constexpr uint16_t kFilter = 1;
inline constexpr uint16_t kProgress = 2;
inline constexpr uint16_t kSteppedProgress = 4;
inline constexpr uint16_t kLog = 5;
inline constexpr uint16_t kDataLost = 6;
inline constexpr uint16_t kCacheError = 8;
} // namespace server_callback

// Peer versions that change a body.
inline constexpr int64_t kVersionTransactionTables = 40600;  // 4.06: 110 carries a table list
inline constexpr int64_t kVersionKeepTablesOpen = 41700;     // 4.17: 60 carries KeepSharedTablesOpen
inline constexpr int64_t kVersionRemoveMemoryTables = 42000; // 4.20: request 41 exists

class TRemoteRequest {
public:
  // Takes the request lock, checks the connection (asking the host before a reconnect) and begins the
  // body with `code`.
  TRemoteRequest(TRemoteClient& client, uint16_t code);
  ~TRemoteRequest() { FClient.EndRemoteRequest(); }
  TRemoteRequest(const TRemoteRequest&) = delete;
  TRemoteRequest& operator=(const TRemoteRequest&) = delete;

  TFrameBuilder& Body() { return FBody; }
  // Ends the body, sends it and reads the reply (sending it again after a reconnect only when
  // `readOnly`: a change whose reply was lost raises 11276), raises an error reply, and gives the reply
  // values after the result code.
  TFrameReader& Run(bool readOnly);
  // As Run, serving the server's callbacks on the way: `serve` gets each callback's type with the
  // reply positioned after it, answers it when the type asks for an answer, and returns false for a
  // type it does not know, which ends the wait.
  using TCallbackServer = std::function<bool(uint16_t type, TFrameReader& reply)>;
  TFrameReader& Run(bool readOnly, const TCallbackServer& serve);
  TRemoteClient& Client() { return FClient; }

private:
  TRemoteClient& FClient;
  TFrameBuilder& FBody;
};

} // namespace qorvan
