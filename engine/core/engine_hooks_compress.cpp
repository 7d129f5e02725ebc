// The engine's compression calls: the host's hooks when installed, zlib streams otherwise. Every
// failure becomes error 15001 (compress) or 15002 (decompress).

#include "engine/core/engine_hooks.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace qorvan {
namespace {

// Output sizes are 32-bit in every caller; a stream that inflates past this is refused.
constexpr size_t kMaxOutputBytes = INT32_MAX;
// A thread keeps at most this much of its output buffer between calls: frames and blocks are mostly
// far smaller, and one large value should not stay in memory for the thread's life.
constexpr size_t kKeptOutputBytes = size_t{1} << 20;

// The zlib streams of one thread, kept for its life (a server connection, a client's caller): setting
// a stream up allocates and clears a quarter of a megabyte, which cost more than compressing a small
// message. A reset stream compresses exactly as a new one, so the bytes are those of compress2.
// The output buffer is grown, never cleared, and only the bytes produced are copied out.
class TThreadZlib {
public:
  TThreadZlib() = default;
  TThreadZlib(const TThreadZlib&) = delete;
  TThreadZlib& operator=(const TThreadZlib&) = delete;
  ~TThreadZlib() {
    for (TDeflater& deflater : FDeflaters)
      if (deflater.Ready)
        deflateEnd(&deflater.Stream);
    if (FInflaterReady)
      inflateEnd(&FInflater);
  }

  // Level -1 (zlib's default) to 9; any other level is refused by the caller.
  z_stream& Deflater(int level) {
    TDeflater& deflater = FDeflaters[static_cast<size_t>(level + 1)];
    if (!deflater.Ready) {
      deflater.Stream = z_stream{};
      if (deflateInit(&deflater.Stream, level) != Z_OK)
        RaiseError(QORVAN_COMPRESS);
      deflater.Ready = true;
    } else if (deflateReset(&deflater.Stream) != Z_OK) {
      RaiseError(QORVAN_COMPRESS);
    }
    return deflater.Stream;
  }

  z_stream& Inflater() {
    if (!FInflaterReady) {
      FInflater = z_stream{};
      if (inflateInit(&FInflater) != Z_OK)
        RaiseError(QORVAN_UNCOMPRESS);
      FInflaterReady = true;
    } else if (inflateReset(&FInflater) != Z_OK) {
      RaiseError(QORVAN_UNCOMPRESS);
    }
    return FInflater;
  }

  // The thread's output buffer, at least `bytes` long.
  uint8_t* Output(size_t bytes) {
    if (FOutput.size() < bytes)
      FOutput.resize(bytes);
    return FOutput.data();
  }
  size_t OutputSize() const { return FOutput.size(); }

  // The first `bytes` of the output buffer as a value of their own; a large buffer is given back.
  std::vector<uint8_t> TakeOutput(size_t bytes) {
    std::vector<uint8_t> out(FOutput.begin(), FOutput.begin() + static_cast<ptrdiff_t>(bytes));
    ReleaseLargeOutput();
    return out;
  }
  void ReleaseLargeOutput() {
    if (FOutput.size() > kKeptOutputBytes) {
      FOutput.clear();
      FOutput.shrink_to_fit();
    }
  }

private:
  struct TDeflater {
    z_stream Stream{};
    bool Ready = false;
  };
  std::array<TDeflater, 11> FDeflaters{};
  z_stream FInflater{};
  bool FInflaterReady = false;
  std::vector<uint8_t> FOutput;
};

TThreadZlib& ThreadZlib() {
  thread_local TThreadZlib zlib;
  return zlib;
}

std::vector<uint8_t> ZlibCompress(const uint8_t* in, size_t inBytes, int level) {
  if (inBytes > kMaxOutputBytes || level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
    RaiseError(QORVAN_COMPRESS);
  TThreadZlib& zlib = ThreadZlib();
  z_stream& stream = zlib.Deflater(level);
  // The bound of this stream's settings always holds the whole output, so one call finishes it.
  const uLong bound = deflateBound(&stream, static_cast<uLong>(inBytes));
  if (bound > kMaxOutputBytes)
    RaiseError(QORVAN_COMPRESS);
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inBytes);
  stream.next_out = zlib.Output(bound);
  stream.avail_out = static_cast<uInt>(bound);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
    zlib.ReleaseLargeOutput();
    RaiseError(QORVAN_COMPRESS);
  }
  return zlib.TakeOutput(stream.total_out);
}

// Inflates into the thread's buffer, which grows by doubling up to one byte past the caller's limit:
// a stream that inflates beyond the limit is refused as soon as it passes it and never costs more
// memory than output of the limit's size, and output within it is inflated once.
std::vector<uint8_t> ZlibDecompress(const uint8_t* in, size_t inBytes, size_t maxOutBytes) {
  if (inBytes > kMaxOutputBytes)
    RaiseError(QORVAN_UNCOMPRESS);
  // The byte of room past the limit tells a stream that is too long from one that fits exactly.
  const size_t room = std::min(maxOutBytes, kMaxOutputBytes - 1) + 1;
  TThreadZlib& zlib = ThreadZlib();
  z_stream& stream = zlib.Inflater();
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inBytes);
  size_t size = std::min(room, std::max({size_t{4096}, inBytes * 4, std::min(zlib.OutputSize(), room)}));
  uint8_t* out = zlib.Output(size);
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out == size) {
      if (size == room)
        break;
      size = std::min(size * 2, room);
      out = zlib.Output(size);
    }
    stream.next_out = out + stream.total_out;
    stream.avail_out = static_cast<uInt>(size - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
  }
  if (result != Z_STREAM_END || stream.total_out == room) {
    zlib.ReleaseLargeOutput();
    RaiseError(QORVAN_UNCOMPRESS);
  }
  return zlib.TakeOutput(stream.total_out);
}

} // namespace

std::vector<uint8_t> TEngineHooks::Compress(const uint8_t* in, size_t inBytes, int level) const {
  if (!FCompress)
    return ZlibCompress(in, inBytes, level);
  try {
    return FCompress(in, inBytes, level);
  } catch (...) {
    // Whatever the application's routine raised becomes the compression error below.
  }
  RaiseError(QORVAN_COMPRESS);
}

std::vector<uint8_t> TEngineHooks::Decompress(const uint8_t* in, size_t inBytes, size_t maxOutBytes) const {
  if (!FDecompress)
    return ZlibDecompress(in, inBytes, maxOutBytes);
  try {
    std::vector<uint8_t> out = FDecompress(in, inBytes);
    if (out.size() <= maxOutBytes)
      return out;
  } catch (...) {
    // Whatever the application's routine raised becomes the decompression error below.
  }
  RaiseError(QORVAN_UNCOMPRESS);
}

} // namespace qorvan
