// The engine's compression calls: the host's hooks when installed, zlib streams otherwise. Every
// failure becomes error 15001 (compress) or 15002 (decompress).

#include "engine/core/engine_hooks.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qorvan {
namespace {

// Output sizes are 32-bit in every caller; a stream that inflates past this is refused.
constexpr size_t kMaxOutputBytes = INT32_MAX;

std::vector<uint8_t> ZlibCompress(const uint8_t* in, size_t inBytes, int level) {
  if (inBytes > kMaxOutputBytes)
    RaiseError(QORVAN_COMPRESS);
  uLongf outBytes = compressBound(static_cast<uLong>(inBytes));
  std::vector<uint8_t> out(outBytes);
  if (compress2(out.data(), &outBytes, in, static_cast<uLong>(inBytes), level) != Z_OK)
    RaiseError(QORVAN_COMPRESS);
  out.resize(outBytes);
  out.shrink_to_fit();
  return out;
}

// Inflates into a buffer that doubles as it fills, up to one byte past the caller's limit: a stream that
// inflates beyond the limit is refused as soon as it passes it and never costs more memory than output
// of the limit's size, and output within it is inflated once.
std::vector<uint8_t> ZlibDecompress(const uint8_t* in, size_t inBytes, size_t maxOutBytes) {
  if (inBytes > kMaxOutputBytes)
    RaiseError(QORVAN_UNCOMPRESS);
  // The byte of room past the limit tells a stream that is too long from one that fits exactly.
  const size_t room = std::min(maxOutBytes, kMaxOutputBytes - 1) + 1;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    RaiseError(QORVAN_UNCOMPRESS);
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{stream};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inBytes);
  std::vector<uint8_t> out(std::min(room, std::max(size_t{4096}, inBytes * 4)));
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out == out.size()) {
      if (out.size() == room)
        RaiseError(QORVAN_UNCOMPRESS);
      out.resize(std::min(out.size() * 2, room));
    }
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
  }
  if (result != Z_STREAM_END || stream.total_out == room)
    RaiseError(QORVAN_UNCOMPRESS);
  out.resize(stream.total_out);
  out.shrink_to_fit();
  return out;
}

} // namespace

std::vector<uint8_t> TEngineHooks::Compress(const uint8_t* in, size_t inBytes, int level) const {
  if (!FCompress)
    return ZlibCompress(in, inBytes, level);
  try {
    return FCompress(in, inBytes, level);
  } catch (...) {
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
  }
  RaiseError(QORVAN_UNCOMPRESS);
}

} // namespace qorvan
