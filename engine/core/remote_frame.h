#pragma once

// The one frame codec of the remote protocol, used by the client session and by the server alike.
//
// A frame is a 27-byte header, a body of packed values and zero padding up to a multiple of 8:
//   signature (16) | total size (4) | compression byte (1) | code (2) | body size (4) | body | padding
// The code is the request code in a request and the result code in a reply. A packed value is a
// 4-byte length n and n bytes. All integers are little-endian.
// Compression byte: the level L used for this body and the sender's session level S, written as L when
// L = S, else L + 10 x S. Cipher: when a connection is enciphered, the bytes from offset 20 to the end of
// the frame are enciphered in whole 8-byte blocks (the last 4 bytes of every frame stay plain).
//
// Builders and readers belong to one thread. Nothing here trusts a length from a peer: sizes are checked
// against the bytes received and against a frame cap before anything is allocated or read.

#include "engine/core/engine_hooks.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/md5.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

namespace frame {
inline constexpr size_t kHeaderSize = 27;
inline constexpr size_t kSignatureOffset = 0;
inline constexpr size_t kTotalSizeOffset = 16;
inline constexpr size_t kCompressionOffset = 20;
inline constexpr size_t kCodeOffset = 21;
inline constexpr size_t kBodySizeOffset = 23;
// Where the enciphered part of a frame starts.
inline constexpr size_t kCipherOffset = 20;
// Sockets move at most this much at a time; buffers shrink back to it after each request.
inline constexpr size_t kPieceSize = 65536;
// The largest frame accepted by default, before and after inflating.
inline constexpr size_t kDefaultMaxFrameSize = size_t{64} << 20;
} // namespace frame

// Versions travel as fixed-point numbers with four decimals: 4.43 is 44300.
inline constexpr int64_t kEngineVersion = 44300;
inline constexpr int32_t kEngineBuildNumber = 1;
inline constexpr int64_t kVersionSmallBodies = 41100;   // 4.11: small bodies go at level 0 or 1
inline constexpr int64_t kVersionErrorPosition = 40900; // 4.09: error replies carry line and column
inline constexpr int64_t kVersionBuildNumber = 42300;   // 4.23: connect reply carries the build number
inline constexpr int64_t kVersionUniqueID = 43800;      // 4.38: unique ID in connect and reconnect

// Request codes of this protocol level.
namespace request {
inline constexpr uint16_t kConnect = 0;
inline constexpr uint16_t kPing = 1;
inline constexpr uint16_t kReconnect = 10;
inline constexpr uint16_t kLogin = 20;
inline constexpr uint16_t kLogout = 30;
inline constexpr uint16_t kSessionParams = 40;
inline constexpr uint16_t kCallbackResponse = 780;
inline constexpr uint16_t kProcedure = 1251;
} // namespace request

// Kinds of server callback: the Word at the start of a reply with result 11284.
namespace callback {
inline constexpr uint16_t kPasswordNeeded = 0;
inline constexpr uint16_t kProcedureProgress = 7;
} // namespace callback

struct TFrameHeader {
  TMD5Digest Signature{};
  int32_t TotalSize = 0;
  uint8_t Compression = 0;
  uint16_t Code = 0;
  int32_t BodySize = 0;
};

TFrameHeader DecodeFrameHeader(const uint8_t* bytes);
void EncodeFrameHeader(const TFrameHeader& header, uint8_t* bytes);
// The engine's signature digest, or the digest of the default signature text.
bool IsAcceptedSignature(const uint8_t* bytes);
// L and S of a compression byte.
inline uint8_t UsedCompressionLevel(uint8_t value) {
  return value < 10 ? value : value % 10;
}
inline uint8_t SessionCompressionLevel(uint8_t value) {
  return value < 10 ? value : value / 10;
}
// The level for a body: peers from 4.11 get 0 up to 16 bytes and 1 up to 1,024 when S is not 0.
uint8_t CompressionLevelFor(int64_t peerVersion, uint8_t sessionLevel, size_t bodySize);
// 27 + body, rounded up to a multiple of 8.
int64_t FrameSizeFor(int64_t bodySize);

// Builds one frame. Begin, Pack..., End; then Data()/Size() hold the frame to send.
class TFrameBuilder {
public:
  void Begin(uint16_t code);
  void SetCode(uint16_t code) { FHeader.Code = code; }
  void Pack(const void* bytes, size_t count);
  void PackString(std::string_view text) { Pack(text.data(), text.size()); }
  void PackByte(uint8_t value) { Pack(&value, 1); }
  void PackBool(bool value) { PackByte(value ? 1 : 0); }
  void PackWord(uint16_t value);
  void PackInt32(int32_t value);
  void PackInt64(int64_t value);
  void PackDouble(double value);
  size_t BodySize() const { return FPackPos - frame::kHeaderSize; }
  // Compresses the body at the level the rule gives (error 15001 on failure), writes the header and
  // the padding, and enciphers from offset 20 when `cipher` is given. Returns the header as written
  // before enciphering.
  const TFrameHeader& End(int64_t peerVersion, uint8_t sessionLevel, TCryptoData* cipher);
  const TFrameHeader& Header() const { return FHeader; }
  const uint8_t* Data() const { return FBuffer.data(); }
  size_t Size() const { return static_cast<size_t>(FHeader.TotalSize); }
  // Gives the buffer's memory back down to one piece.
  void Trim();

private:
  std::vector<uint8_t> FBuffer;
  size_t FPackPos = frame::kHeaderSize;
  TFrameHeader FHeader;
};

// Reads one received frame. Prepare, then the values in their order.
class TFrameReader {
public:
  // Deciphers (when `cipher` is given), reads the header, checks that the body size lies within the
  // bytes received and inflates a compressed body to at most maxFrameSize bytes. Raises 15002 for a
  // frame that does not hold together.
  void Prepare(std::vector<uint8_t> frame, TCryptoData* cipher,
               size_t maxFrameSize = frame::kDefaultMaxFrameSize);
  const TFrameHeader& Header() const { return FHeader; }
  // The session level S of the sender's compression byte.
  uint8_t SenderCompression() const { return SessionCompressionLevel(FHeader.Compression); }
  // The next value's bytes; 15002 when its length is negative or runs past the body.
  std::string_view Next();
  std::string String() { return std::string(Next()); }
  int32_t Skip() { return static_cast<int32_t>(Next().size()); }
  // Fixed-width values must have exactly their width, else 15002.
  uint8_t Byte();
  bool Bool() { return Byte() != 0; }
  uint16_t Word();
  int32_t Int32();
  int64_t Int64();
  double Double();
  int32_t Remaining() const { return static_cast<int32_t>(FBody.size() - FPos); }
  void Trim();

private:
  std::string_view Fixed(size_t width);
  TFrameHeader FHeader;
  std::vector<uint8_t> FBody;
  size_t FPos = 0;
};

// Result of waiting for one frame on a socket.
enum class TReceiveResult : uint8_t { Nothing = 0, Complete = 1, Broken = 2 };

struct TReceiveLimits {
  // How long to wait for the first byte of a frame.
  int32_t IdleWaitMs = 300000;
  // Once a frame has begun, all of it must arrive within this time.
  int32_t FrameDeadlineMs = 30000;
  size_t MaxFrameSize = frame::kDefaultMaxFrameSize;
};

// Receives one frame: Nothing when no byte arrived within IdleWaitMs; Broken for a wrong signature, a
// total below 27 or above the cap, a peer that went away or a frame not whole by its deadline (or when
// `stop` becomes true). `progress` (bytes in, total) is called as pieces arrive.
TReceiveResult ReceiveFrame(const TSocket& socket, std::vector<uint8_t>& frame, const TReceiveLimits& limits,
                            const std::atomic<bool>* stop = nullptr,
                            const std::function<void(size_t, size_t)>& progress = {});

} // namespace qorvan
