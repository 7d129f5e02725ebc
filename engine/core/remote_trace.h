#pragma once

// What a remote session reports to its host: the trace record of each connection event, request and
// reply, and the host callbacks of a remote session. Kept apart from the frame codec so that the
// component layer can name them.

#include "engine/runtime/date_time.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qorvan {

enum class TTraceEventType : uint8_t { teConnect = 0, teReconnect, teDisconnect, teRequest, teReply };

namespace trace_record {
// The packed form handed to hosts: texts are a length byte and up to 255 characters in 256 bytes.
inline constexpr size_t kSize = 1567;
inline constexpr size_t kTextSize = 256;
} // namespace trace_record

// One trace event of a remote session.
struct TDataTraceRecord {
  TDateTime DateTime = 0;
  TTraceEventType EventType = TTraceEventType::teConnect;
  uint32_t ElapsedTime = 0;
  bool RemoteEncryption = false;
  uint8_t RemoteCompression = 0;
  std::string RemoteHost, RemoteAddress;
  int32_t RemotePort = 0;
  std::string RemoteService, RemoteUser;
  uint16_t RemoteRequestID = 0;
  std::string RemoteRequestName;
  int32_t RemoteRequestSize = 0;
  uint16_t RemoteReplyResultID = 0;
  std::string RemoteReplyResultName;
  int32_t RemoteReplySize = 0;

  // The record in its packed little-endian form, in field order; longer texts are cut to 255.
  std::array<uint8_t, trace_record::kSize> ToBytes() const;
};

// Host callbacks of a remote session.
using pRemoteLoginCallback = std::function<bool(std::string& userName, std::string& password)>;
using pRemoteTimeoutCallback = std::function<void(bool& stayConnected)>;
using pRemoteProgressCallback = std::function<void(int64_t numBytes, int32_t percentDone)>;
using pRemoteTraceCallback = std::function<void(const TDataTraceRecord& record)>;
using pRemoteReconnectCallback = std::function<void(bool& continueReconnect, bool& stopAsking)>;

} // namespace qorvan
