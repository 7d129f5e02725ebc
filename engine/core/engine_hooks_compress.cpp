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

// Inflates in two passes: the first only counts the output in a small scratch buffer and stops as soon
// as it passes the caller's limit, so a stream that inflates far beyond it costs no more than the
// scratch; the second writes into a buffer allocated once at the exact size. Output that fits the scratch
// is taken from it without a second pass.
std::vector<uint8_t> ZlibDecompress(const uint8_t* in, size_t inBytes, size_t maxOutBytes) {
  if (inBytes > kMaxOutputBytes)
    RaiseError(QORVAN_UNCOMPRESS);
  const size_t limit = std::min(maxOutBytes, kMaxOutputBytes - 1);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    RaiseError(QORVAN_UNCOMPRESS);
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{stream};
  constexpr size_t kScratchSize = 65536;
  std::vector<uint8_t> scratch(kScratchSize);
  bool wrapped = false;
  auto inflateInto = [&](uint8_t* out, size_t room, bool counting) {
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inBytes);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    int result = Z_OK;
    while (result == Z_OK) {
      if (counting && stream.avail_out == 0) {
        stream.next_out = out; // the scratch is full: what it holds is counted, not kept
        stream.avail_out = static_cast<uInt>(room);
        wrapped = true;
      }
      result = inflate(&stream, Z_NO_FLUSH);
      if (stream.total_out > limit)
        RaiseError(QORVAN_UNCOMPRESS);
    }
    if (result != Z_STREAM_END)
      RaiseError(QORVAN_UNCOMPRESS);
  };
  inflateInto(scratch.data(), scratch.size(), true);
  const size_t produced = stream.total_out;
  if (!wrapped) {
    scratch.resize(produced);
    scratch.shrink_to_fit();
    return scratch;
  }
  scratch = {};
  if (inflateReset(&stream) != Z_OK)
    RaiseError(QORVAN_UNCOMPRESS);
  std::vector<uint8_t> out(produced);
  inflateInto(out.data(), out.size(), false);
  if (stream.total_out != produced)
    RaiseError(QORVAN_UNCOMPRESS);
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
