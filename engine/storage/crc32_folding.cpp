#include "engine/storage/crc32_folding.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qorvan {
namespace {

#if defined(__x86_64__)

// Multipliers of the reflected polynomial: x^(512+64) and x^512 mod P fold a 128-bit lane 64 bytes
// ahead, x^(128+64) and x^128 mod P fold it 16 bytes ahead, x^64 mod P takes 96 bits to 64, and the
// last step is Barrett's reduction by P with mu = floor(x^64 / P).
constexpr uint64_t kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr uint64_t kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr uint64_t kFold64 = 0x163cd6124;
constexpr uint64_t kPolynomial = 0x1db710641, kMu = 0x1f7011641;

// Folds `lane` forward over the distance `multipliers` stands for and adds `data`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i multipliers,
                                                             __m128i data) {
  const __m128i low = _mm_clmulepi64_si128(lane, multipliers, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// The register form of the CRC (not inverted) of `count` bytes, count >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t state, const uint8_t* bytes,
                                                             size_t count) {
  const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i lane1 = load(bytes + 16);
  __m128i lane2 = load(bytes + 32);
  __m128i lane3 = load(bytes + 48);
  const uint8_t* at = bytes + 64;
  const uint8_t* const end = bytes + count;
  const __m128i by64 = _mm_set_epi64x(static_cast<int64_t>(kFold512High), static_cast<int64_t>(kFold512Low));
  for (; end - at >= 64; at += 64) {
    lane0 = Fold(lane0, by64, load(at));
    lane1 = Fold(lane1, by64, load(at + 16));
    lane2 = Fold(lane2, by64, load(at + 32));
    lane3 = Fold(lane3, by64, load(at + 48));
  }
  const __m128i by16 = _mm_set_epi64x(static_cast<int64_t>(kFold128High), static_cast<int64_t>(kFold128Low));
  __m128i folded = Fold(lane0, by16, lane1);
  folded = Fold(folded, by16, lane2);
  folded = Fold(folded, by16, lane3);
  for (; at < end; at += 16)
    folded = Fold(folded, by16, load(at));

  // 128 bits to 96: the low half times x^128 mod P goes onto the high half.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i value = _mm_xor_si128(_mm_srli_si128(folded, 8), _mm_clmulepi64_si128(folded, by16, 0x10));
  // 96 bits to 64.
  const __m128i by4 = _mm_set_epi64x(0, static_cast<int64_t>(kFold64));
  value =
      _mm_xor_si128(_mm_srli_si128(value, 4), _mm_clmulepi64_si128(_mm_and_si128(value, low32), by4, 0x00));
  // Barrett: q = (low 32 bits x mu) mod x^32, remainder = value + q x P.
  const __m128i barrett = _mm_set_epi64x(static_cast<int64_t>(kMu), static_cast<int64_t>(kPolynomial));
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(value, low32), barrett, 0x10);
  quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(value, quotient), 1));
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

} // namespace

uint32_t Crc32Continue(uint32_t crc, const uint8_t* bytes, size_t count) {
#if defined(__x86_64__)
  if (count >= 64 && HasCarrylessMultiply()) {
    const size_t blocks = count & ~size_t{15};
    crc = ~FoldBlocks(~crc, bytes, blocks);
    bytes += blocks;
    count -= blocks;
  }
#endif
  return static_cast<uint32_t>(crc32_z(crc, bytes, count));
}

} // namespace qorvan
