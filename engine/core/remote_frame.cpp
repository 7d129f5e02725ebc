/*
 * Turns packed values into one framed block of bytes and back, and collects such blocks from a
 * socket. When sending, Begin leaves room for the header, the Pack calls append values behind it,
 * and End compresses, pads, writes the header and enciphers, all in one buffer. When receiving,
 * ReceiveFrame needs only the first 20 bytes, which are never enciphered, to learn how much to
 * read; Prepare then deciphers and inflates, and Next hands out the values. A body carries lengths
 * but no type marks, so values must be read in the order and widths in which they were packed.
 */
#include "engine/core/remote_frame.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qorvan {

// The body size is the last header field, so the body starts right behind it (23 + 4 = 27); a
// header size that disagrees with that stops the build.
static_assert(frame::kBodySizeOffset + 4 == frame::kHeaderSize);

namespace {

const TMD5Digest& DefaultSignatureDigest() {
  static const TMD5Digest digest = MD5String("QORVAN_SIG");
  return digest;
}

} // namespace

// Reads 27 bytes unchecked, so the caller must hold that many. While a frame is still enciphered,
// only the signature and total size decoded here mean anything.
TFrameHeader DecodeFrameHeader(const uint8_t* bytes) {
  TFrameHeader header;
  std::memcpy(header.Signature.data(), bytes + frame::kSignatureOffset, kMD5DigestSize);
  header.TotalSize = GetInt32(bytes + frame::kTotalSizeOffset);
  header.Compression = bytes[frame::kCompressionOffset];
  header.Code = GetFixed16(bytes + frame::kCodeOffset);
  header.BodySize = GetInt32(bytes + frame::kBodySizeOffset);
  return header;
}

void EncodeFrameHeader(const TFrameHeader& header, uint8_t* bytes) {
  std::memcpy(bytes + frame::kSignatureOffset, header.Signature.data(), kMD5DigestSize);
  PutInt32(bytes + frame::kTotalSizeOffset, header.TotalSize);
  bytes[frame::kCompressionOffset] = header.Compression;
  PutFixed16(bytes + frame::kCodeOffset, header.Code);
  PutInt32(bytes + frame::kBodySizeOffset, header.BodySize);
}

bool IsAcceptedSignature(const uint8_t* bytes) {
  return std::memcmp(bytes, DataEngine().SignatureDigest().data(), 16) == 0 ||
         std::memcmp(bytes, DefaultSignatureDigest().data(), 16) == 0;
}

uint8_t CompressionLevelFor(int64_t peerVersion, uint8_t sessionLevel, size_t bodySize) {
  if (peerVersion >= kVersionSmallBodies && sessionLevel != 0) {
    if (bodySize <= 16)
      return 0;
    if (bodySize <= 1024)
      return 1;
  }
  return sessionLevel;
}

// Adding 7 before the division rounds up: a body of 5 gives 32, a body of 6 gives 40.
int64_t FrameSizeFor(int64_t bodySize) {
  return (static_cast<int64_t>(frame::kHeaderSize) + bodySize + 7) / 8 * 8;
}

// ---- Builder ----

void TFrameBuilder::Begin(uint16_t code) {
  if (FBuffer.size() < frame::kPieceSize)
    FBuffer.resize(frame::kPieceSize);
  // Values start behind the space for the header, which End fills in last because the sizes are
  // unknown until then.
  FPackPos = frame::kHeaderSize;
  FHeader = TFrameHeader{};
  FHeader.Code = code;
}

void TFrameBuilder::Pack(const void* bytes, size_t count) {
  // Testing count alone first keeps the sum from wrapping; the 8 bytes held back leave room for
  // the padding, so the total size still fits an int32.
  if (count > INT32_MAX || FPackPos + 4 + count > static_cast<size_t>(INT32_MAX) - 8)
    RaiseError(QORVAN_COMPRESS);
  size_t needed = FPackPos + 4 + count;
  if (needed > FBuffer.size())
    FBuffer.resize((needed + frame::kPieceSize - 1) / frame::kPieceSize * frame::kPieceSize);
  PutInt32(FBuffer.data() + FPackPos, static_cast<int32_t>(count));
  if (count)
    std::memcpy(FBuffer.data() + FPackPos + 4, bytes, count);
  FPackPos = needed;
}

void TFrameBuilder::PackWord(uint16_t value) {
  uint8_t bytes[2];
  PutFixed16(bytes, value);
  Pack(bytes, 2);
}
void TFrameBuilder::PackInt32(int32_t value) {
  uint8_t bytes[4];
  PutInt32(bytes, value);
  Pack(bytes, 4);
}
void TFrameBuilder::PackInt64(int64_t value) {
  uint8_t bytes[8];
  PutInt64(bytes, value);
  Pack(bytes, 8);
}
// Carries the exact bit pattern as an int64, which gives doubles the same byte order as integers.
void TFrameBuilder::PackDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  PackInt64(static_cast<int64_t>(bits));
}

// Works in place: afterwards the buffer holds the finished frame instead of the packed values, so
// Begin must come before packing again.
const TFrameHeader& TFrameBuilder::End(int64_t peerVersion, uint8_t sessionLevel, TCryptoData* cipher) {
  size_t bodySize = BodySize();
  uint8_t level = CompressionLevelFor(peerVersion, sessionLevel, bodySize);
  if (level != 0) {
    std::vector<uint8_t> packed =
        DataEngine().Hooks().Compress(FBuffer.data() + frame::kHeaderSize, bodySize, level);
    if (packed.size() > static_cast<size_t>(INT32_MAX) - 64)
      RaiseError(QORVAN_COMPRESS);
    bodySize = packed.size();
    // Compressed output can be larger than its input, so the buffer may have to grow even though
    // the packed body fitted.
    if (frame::kHeaderSize + bodySize + 8 > FBuffer.size())
      FBuffer.resize((frame::kHeaderSize + bodySize + 8 + frame::kPieceSize - 1) / frame::kPieceSize *
                     frame::kPieceSize);
    std::memcpy(FBuffer.data() + frame::kHeaderSize, packed.data(), bodySize);
  }
  FHeader.Signature = DataEngine().SignatureDigest();
  // With session level 6, a body sent at level 1 is marked 61 and one sent at level 0 is marked
  // 60, so the receiver can recover both levels.
  FHeader.Compression = level == sessionLevel ? level : static_cast<uint8_t>(level + 10 * sessionLevel);
  FHeader.BodySize = static_cast<int32_t>(bodySize);
  FHeader.TotalSize = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(bodySize)));
  if (static_cast<size_t>(FHeader.TotalSize) > FBuffer.size())
    FBuffer.resize(static_cast<size_t>(FHeader.TotalSize));
  // The buffer is reused and may hold bytes of an earlier or uncompressed body; zeroing the tail
  // keeps them out of the padding.
  std::fill(FBuffer.begin() + static_cast<ptrdiff_t>(frame::kHeaderSize + bodySize),
            FBuffer.begin() + FHeader.TotalSize, uint8_t{0});
  EncodeFrameHeader(FHeader, FBuffer.data());
  FPackPos = frame::kHeaderSize + bodySize;
  // Must follow the header encoding, since compression byte, code and body size are enciphered
  // too. FHeader itself keeps the plain values.
  if (cipher)
    DataEngine().Hooks().Encrypt(*cipher, FBuffer.data() + frame::kCipherOffset,
                                 static_cast<size_t>(FHeader.TotalSize) - frame::kCipherOffset);
  return FHeader;
}

// Call only once the frame is sent: a longer frame is cut off here while Size() still reports its
// full length.
void TFrameBuilder::Trim() {
  if (FBuffer.size() > frame::kPieceSize) {
    FBuffer.resize(frame::kPieceSize);
    FBuffer.shrink_to_fit();
  }
}

// ---- Reader ----

void TFrameReader::Prepare(std::vector<uint8_t> received, TCryptoData* cipher, size_t maxFrameSize) {
  // Cleared first, so that a frame refused below leaves no values of the previous one to read.
  FBody.clear();
  FPos = 0;
  FHeader = TFrameHeader{};
  if (received.size() < frame::kHeaderSize)
    RaiseError(QORVAN_UNCOMPRESS);
  // This first decoding serves only the total size, which must equal the bytes received before
  // anything is deciphered.
  TFrameHeader raw = DecodeFrameHeader(received.data());
  if (raw.TotalSize < static_cast<int32_t>(frame::kHeaderSize) ||
      static_cast<size_t>(raw.TotalSize) != received.size())
    RaiseError(QORVAN_UNCOMPRESS);
  if (cipher)
    DataEngine().Hooks().Decrypt(*cipher, received.data() + frame::kCipherOffset,
                                 received.size() - frame::kCipherOffset);
  FHeader = DecodeFrameHeader(received.data());
  FHeader.TotalSize = raw.TotalSize; // the size was sent in the clear
  if (FHeader.BodySize < 0 ||
      static_cast<int64_t>(FHeader.BodySize) > static_cast<int64_t>(received.size() - frame::kHeaderSize))
    RaiseError(QORVAN_UNCOMPRESS);
  const uint8_t* body = received.data() + frame::kHeaderSize;
  if (UsedCompressionLevel(FHeader.Compression) != 0) {
    // The cap covers header and body together, so the inflated body may take at most the cap less
    // 27 bytes.
    size_t room = maxFrameSize > frame::kHeaderSize ? maxFrameSize - frame::kHeaderSize : 0;
    FBody = DataEngine().Hooks().Decompress(body, static_cast<size_t>(FHeader.BodySize), room);
  } else {
    FBody.assign(body, body + FHeader.BodySize);
  }
  // From here the header describes the inflated body without padding, no longer the sizes that
  // travelled.
  FHeader.BodySize = static_cast<int32_t>(FBody.size());
  FHeader.TotalSize = static_cast<int32_t>(FBody.size() + frame::kHeaderSize);
}

// Returns a view into FBody, valid until the next Prepare or Trim. A zero length is a valid empty
// value and moves on 4 bytes; on an error the position stays put.
std::string_view TFrameReader::Next() {
  if (FBody.size() - FPos < 4)
    RaiseError(QORVAN_UNCOMPRESS);
  int32_t length = GetInt32(FBody.data() + FPos);
  // Compares with what remains instead of adding to FPos, so a huge length cannot overflow the
  // test.
  if (length < 0 || static_cast<size_t>(length) > FBody.size() - FPos - 4)
    RaiseError(QORVAN_UNCOMPRESS);
  std::string_view value(reinterpret_cast<const char*>(FBody.data() + FPos + 4), static_cast<size_t>(length));
  FPos += 4 + static_cast<size_t>(length);
  return value;
}

std::string_view TFrameReader::Fixed(size_t width) {
  size_t start = FPos;
  std::string_view value = Next();
  if (value.size() != width) {
    // Steps back to the value's length prefix, so a value of the wrong width is left unread.
    FPos = start;
    RaiseError(QORVAN_UNCOMPRESS);
  }
  return value;
}

uint8_t TFrameReader::Byte() {
  return static_cast<uint8_t>(Fixed(1)[0]);
}
uint16_t TFrameReader::Word() {
  return GetFixed16(reinterpret_cast<const uint8_t*>(Fixed(2).data()));
}
int32_t TFrameReader::Int32() {
  return GetInt32(reinterpret_cast<const uint8_t*>(Fixed(4).data()));
}
int64_t TFrameReader::Int64() {
  return GetInt64(reinterpret_cast<const uint8_t*>(Fixed(8).data()));
}
double TFrameReader::Double() {
  uint64_t bits = static_cast<uint64_t>(Int64());
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Ends every view handed out by Next, but keeps the header, so the result code can still be read.
void TFrameReader::Trim() {
  FBody.clear();
  FBody.shrink_to_fit();
  FPos = 0;
}

// ---- Receiving ----

namespace {

using TClock = std::chrono::steady_clock;

// Reads exactly `count` bytes into `out` before `deadline`; false when the peer goes, stop is set or
// time runs out.
bool ReadExactly(const TSocket& socket, uint8_t* out, size_t count, TClock::time_point deadline,
                 const std::atomic<bool>* stop, size_t done, size_t total,
                 const std::function<void(size_t, size_t)>& progress) {
  size_t got = 0;
  while (got < count) {
    if (stop && stop->load())
      return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0)
      return false;
    // Short waits so that a stop request is seen soon even without a shutdown.
    if (!socket.WaitReadable(static_cast<int32_t>(std::min<long long>(left, 1000))))
      continue;
    ptrdiff_t n = socket.ReadSome(out + got, std::min(frame::kPieceSize, count - got));
    // No data after a successful wait is taken as the end of the connection.
    if (n <= 0)
      return false;
    got += static_cast<size_t>(n);
    if (progress)
      progress(done + got, total);
  }
  return true;
}

} // namespace

// After Nothing no byte has been taken, so the caller may wait again on the same socket. After
// Broken the place in the stream is lost and frameBytes may hold part of a frame.
TReceiveResult ReceiveFrame(const TSocket& socket, std::vector<uint8_t>& frameBytes,
                            const TReceiveLimits& limits, const std::atomic<bool>* stop,
                            const std::function<void(size_t, size_t)>& progress) {
  try {
    auto idleEnd = TClock::now() + std::chrono::milliseconds(limits.IdleWaitMs);
    for (;;) {
      if (stop && stop->load())
        return TReceiveResult::Broken;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - TClock::now()).count();
      if (left <= 0)
        return TReceiveResult::Nothing;
      if (socket.WaitReadable(static_cast<int32_t>(std::min<long long>(left, 1000))))
        break;
    }
    // Starts only when data is there, so a long idle wait takes nothing from the time allowed for
    // the frame.
    auto deadline = TClock::now() + std::chrono::milliseconds(limits.FrameDeadlineMs);
    uint8_t start[20];
    if (!ReadExactly(socket, start, 16, deadline, stop, 0, 0, {}))
      return TReceiveResult::Broken;
    // Checked before the size is read, so a peer speaking something else is refused after 16
    // bytes.
    if (!IsAcceptedSignature(start))
      return TReceiveResult::Broken;
    if (!ReadExactly(socket, start + 16, 4, deadline, stop, 0, 0, {}))
      return TReceiveResult::Broken;
    int32_t total = GetInt32(start + 16);
    // The signed comparison comes first and rejects negative totals before the cast could turn
    // them into huge sizes.
    if (total < static_cast<int32_t>(frame::kHeaderSize) || static_cast<size_t>(total) > limits.MaxFrameSize)
      return TReceiveResult::Broken;
    // The buffer grows with what arrives, never with what a peer only announces.
    frameBytes.assign(start, start + 20);
    if (progress)
      progress(0, static_cast<size_t>(total));
    // A total of 100,000 grows the buffer from 20 to 65,556 and then to 100,000 bytes, each step
    // filled before the next.
    while (frameBytes.size() < static_cast<size_t>(total)) {
      size_t have = frameBytes.size();
      size_t piece = std::min(frame::kPieceSize, static_cast<size_t>(total) - have);
      frameBytes.resize(have + piece);
      if (!ReadExactly(socket, frameBytes.data() + have, piece, deadline, stop, have,
                       static_cast<size_t>(total), progress))
        return TReceiveResult::Broken;
    }
    return TReceiveResult::Complete;
  } catch (...) {
    // Failed allocations and exceptions thrown by the progress callback end here too, so callers
    // see a result and no exception.
    return TReceiveResult::Broken;
  }
}

} // namespace qorvan
