#include "engine/runtime/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/runtime/coding.h"

namespace qorvan {
namespace {

// Every helper a vector of words passes through is forced inline: the wide side-by-side digests are
// built for AVX2 or AVX-512 alone, and a helper of theirs left out of line would be built for the
// baseline processor. None takes or gives a wide vector by value, which the baseline passes in memory.
#define MD5_INLINE inline __attribute__((always_inline))

// The sine table: T[i] = floor(2^32 * |sin(i + 1)|).
constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Puts the last `count` (< 64) bytes of a message and the 0x80 that ends them at the start of a
// zeroed block; the bit count goes at the end of that block or the next.
void PutLastBytes(uint8_t* block, const void* bytes, size_t count) {
  if (count != 0)
    std::memcpy(block, bytes, count);
  block[count] = 0x80;
}

// Lays out a message of at most kMD5OneBlockBytes bytes as the one block it makes once padded:
// the bytes, the 0x80 that ends them, zeros and the bit count. `block` comes zeroed.
void PadOneBlock(uint8_t* block, const void* bytes, size_t count) {
  PutLastBytes(block, bytes, count);
  PutFixed32(block + 56, static_cast<uint32_t>(count << 3));
}

void PutDigest(TMD5Digest& digest, const uint32_t state[4]) {
  for (int i = 0; i < 4; ++i)
    PutFixed32(digest.Bytes.data() + 4 * i, state[i]);
}

} // namespace

void MD5Init(TMD5Context& context) {
  std::memset(&context, 0, sizeof context);
  for (int i = 0; i < 4; ++i)
    context.State[i] = kInitialState[i];
}

namespace {

// One of the 64 steps. The four state words rotate roles from step to step; with the step number a
// constant the compiler keeps them in registers and folds the round's function, word and shift.
template <int Step, typename TWord> MD5_INLINE void TransformStep(TWord (&v)[4], const TWord (&x)[16]) {
  constexpr int round = Step / 16;
  constexpr int k = round == 0   ? Step
                    : round == 1 ? (5 * Step + 1) % 16
                    : round == 2 ? (3 * Step + 5) % 16
                                 : (7 * Step) % 16;
  TWord& a = v[(64 - Step) % 4];
  const TWord b = v[(65 - Step) % 4];
  const TWord c = v[(66 - Step) % 4];
  const TWord d = v[(67 - Step) % 4];
  // The round's function of b, c and d, and the sum rotated left: written out here on a 32-bit word
  // or a vector of them (one word per message, see MD5Buffers) whose operators act on every word alike.
  TWord f;
  if constexpr (round == 0)
    f = (b & c) | (~b & d);
  else if constexpr (round == 1)
    f = (b & d) | (c & ~d);
  else if constexpr (round == 2)
    f = b ^ c ^ d;
  else
    f = c ^ (b | ~d);
  constexpr int shift = kShift[round][Step % 4];
  const TWord sum = a + f + kSine[Step] + x[k];
  a = b + ((sum << shift) | (sum >> (32 - shift)));
}

template <typename TWord, int... Steps>
MD5_INLINE void TransformSteps(TWord (&v)[4], const TWord (&x)[16], std::integer_sequence<int, Steps...>) {
  (TransformStep<Steps>(v, x), ...);
}

} // namespace

void MD5Transform(uint32_t state[4], const uint8_t block[kMD5BlockSize]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = GetFixed32(block + 4 * i);
  uint32_t v[4] = {state[0], state[1], state[2], state[3]};
  TransformSteps(v, x, std::make_integer_sequence<int, 64>{});
  state[0] += v[0];
  state[1] += v[1];
  state[2] += v[2];
  state[3] += v[3];
}

void MD5Update(TMD5Context& context, const void* bytes, size_t count) {
  if (count == 0)
    return;
  const uint8_t* input = static_cast<const uint8_t*>(bytes);
  size_t used = (context.Count[0] >> 3) % kMD5BlockSize;
  const uint64_t bits = (static_cast<uint64_t>(context.Count[1]) << 32 | context.Count[0]) +
                        (static_cast<uint64_t>(count) << 3);
  context.Count[0] = static_cast<uint32_t>(bits);
  context.Count[1] = static_cast<uint32_t>(bits >> 32);

  if (used != 0) {
    const size_t room = kMD5BlockSize - used;
    if (count < room) {
      std::memcpy(context.Buffer + used, input, count);
      return;
    }
    std::memcpy(context.Buffer + used, input, room);
    MD5Transform(context.State, context.Buffer);
    input += room;
    count -= room;
  }
  for (; count >= kMD5BlockSize; input += kMD5BlockSize, count -= kMD5BlockSize)
    MD5Transform(context.State, input);
  if (count != 0)
    std::memcpy(context.Buffer, input, count);
}

void MD5Final(TMD5Digest& digest, TMD5Context& context) {
  uint8_t length[8];
  PutFixed32(length, context.Count[0]);
  PutFixed32(length + 4, context.Count[1]);
  const size_t used = (context.Count[0] >> 3) % kMD5BlockSize;
  const size_t pad = used < 56 ? 56 - used : 120 - used;
  static const uint8_t kPadding[kMD5BlockSize] = {0x80};
  MD5Update(context, kPadding, pad);
  MD5Update(context, length, sizeof length);
  PutDigest(digest, context.State);
  std::memset(&context, 0, sizeof context);
}

TMD5Digest MD5Buffer(const void* bytes, size_t count) {
  // Most messages (a result row's bytes, a key) fit one block: padded on the stack and hashed at once,
  // without a context's buffering and counting.
  if (count <= kMD5OneBlockBytes) {
    uint8_t block[kMD5BlockSize] = {};
    PadOneBlock(block, bytes, count);
    uint32_t state[4] = {kInitialState[0], kInitialState[1], kInitialState[2], kInitialState[3]};
    MD5Transform(state, block);
    TMD5Digest digest;
    PutDigest(digest, state);
    return digest;
  }
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, bytes, count);
  TMD5Digest digest;
  MD5Final(digest, context);
  return digest;
}

namespace {

thread_local uint64_t digestsSideBySide = 0;

// 4, 8 or 16 32-bit words, one per message; the compiler keeps them in one vector register and does
// every operation on all of them at once.
using TLanes = uint32_t __attribute__((vector_size(16)));
using TLanes8 = uint32_t __attribute__((vector_size(32)));
using TLanes16 = uint32_t __attribute__((vector_size(64)));
constexpr size_t kLanes = 4;

// Lanes A, B, C, D of the eight that a and b hold one after the other.
template <int A, int B, int C, int D> MD5_INLINE TLanes Pick(TLanes a, TLanes b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, A, B, C, D);
#else
  return __builtin_shuffle(a, b, TLanes{A, B, C, D});
#endif
}

// Turns four vectors over: word i of vector j becomes word j of vector i, in eight shuffles rather
// than sixteen moves of one word each.
MD5_INLINE void Transpose(TLanes (&r)[4]) {
  const TLanes low01 = Pick<0, 4, 1, 5>(r[0], r[1]), low23 = Pick<0, 4, 1, 5>(r[2], r[3]);
  const TLanes high01 = Pick<2, 6, 3, 7>(r[0], r[1]), high23 = Pick<2, 6, 3, 7>(r[2], r[3]);
  r[0] = Pick<0, 1, 4, 5>(low01, low23);
  r[1] = Pick<2, 3, 6, 7>(low01, low23);
  r[2] = Pick<0, 1, 4, 5>(high01, high23);
  r[3] = Pick<2, 3, 6, 7>(high01, high23);
}

// The block count a message of `count` bytes pads to (the 0x80 and the 8-byte bit count follow it).
size_t PaddedBlocks(size_t count) {
  return (count + 8) / kMD5BlockSize + 1;
}

// What lanes with no message of their own hash; their digests are dropped.
constexpr uint8_t kEmptyBlock[kMD5BlockSize] = {};

// The digests of up to as many messages as TWide has lanes, all `blocks` blocks long once padded,
// folded in block by block: each lane's state words carry over from one block to the next. A lane's
// whole blocks are read where its message lies, its last block or two padded here. A block's
// little-endian words are the vector's own where the machine is little-endian: four words of four
// blocks at a time are read and turned over into four lanes of the wide vectors, and the four state
// words of four lanes at a time turned back into digests.
template <typename TWide>
MD5_INLINE void DigestsSideBySide(const TMD5Input* inputs, const size_t* slots, size_t count, size_t blocks,
                                  TMD5Digest* digests) {
  constexpr size_t kWidth = sizeof(TWide) / sizeof(uint32_t);
  constexpr size_t kQuarter = sizeof(TLanes);
  // Each lane's last block or two: the bytes after its whole blocks, the 0x80 that ends them, zeros
  // and the bit count (a message of at most kMD5SideBySideBytes has fewer than 2^32 bits). One-block
  // messages are padded whole, one block apart: the copy of a tail, which the compiler knows to be
  // under 64 bytes, becomes a loop of small moves that costs them more than the library's copy.
  alignas(TWide) uint8_t tails[kWidth * 2 * kMD5BlockSize];
  const uint8_t* blockAt[kMD5MostBlocksSideBySide][kWidth];
  if (blocks == 1) {
    std::memset(tails, 0, kWidth * kMD5BlockSize);
    for (size_t lane = 0; lane < count; ++lane) {
      PadOneBlock(tails + lane * kMD5BlockSize, inputs[slots[lane]].Bytes, inputs[slots[lane]].Count);
      blockAt[0][lane] = tails + lane * kMD5BlockSize;
    }
  } else {
    std::memset(tails, 0, sizeof tails);
    for (size_t lane = 0; lane < count; ++lane) {
      uint8_t* tail = tails + lane * 2 * kMD5BlockSize;
      const TMD5Input& input = inputs[slots[lane]];
      const uint8_t* bytes = static_cast<const uint8_t*>(input.Bytes);
      const size_t whole = input.Count / kMD5BlockSize;
      PutLastBytes(tail, bytes + whole * kMD5BlockSize, input.Count - whole * kMD5BlockSize);
      PutFixed32(tail + (blocks - whole) * kMD5BlockSize - 8, static_cast<uint32_t>(input.Count << 3));
      for (size_t block = 0; block < blocks; ++block)
        blockAt[block][lane] =
            block < whole ? bytes + block * kMD5BlockSize : tail + (block - whole) * kMD5BlockSize;
    }
  }
  for (size_t block = 0; block < blocks; ++block)
    std::fill(blockAt[block] + count, blockAt[block] + kWidth, kEmptyBlock);
  constexpr bool kLittleEndian = std::endian::native == std::endian::little;
  TWide state[4] = {TWide{} + kInitialState[0], TWide{} + kInitialState[1], TWide{} + kInitialState[2],
                    TWide{} + kInitialState[3]};
  for (size_t block = 0; block < blocks; ++block) {
    TWide x[16];
    for (size_t k = 0; k < 16; k += kLanes) {
      for (size_t group = 0; group < kWidth; group += kLanes) {
        TLanes words[kLanes];
        for (size_t lane = 0; lane < kLanes; ++lane) {
          const uint8_t* at = blockAt[block][group + lane] + 4 * k;
          if constexpr (kLittleEndian) {
            std::memcpy(&words[lane], at, kQuarter);
          } else {
            for (size_t i = 0; i < kLanes; ++i)
              words[lane][i] = GetFixed32(at + 4 * i);
          }
        }
        Transpose(words);
        for (size_t i = 0; i < kLanes; ++i)
          std::memcpy(reinterpret_cast<uint8_t*>(&x[k + i]) + group * sizeof(uint32_t), &words[i], kQuarter);
      }
    }
    TWide v[4] = {state[0], state[1], state[2], state[3]};
    TransformSteps(v, x, std::make_integer_sequence<int, 64>{});
    for (size_t i = 0; i < 4; ++i)
      state[i] += v[i];
  }
  for (size_t group = 0; group < count; group += kLanes) {
    TLanes words[4];
    for (size_t i = 0; i < 4; ++i)
      std::memcpy(&words[i], reinterpret_cast<const uint8_t*>(&state[i]) + group * sizeof(uint32_t),
                  kQuarter);
    Transpose(words);
    for (size_t lane = group; lane < count && lane < group + kLanes; ++lane) {
      if constexpr (kLittleEndian) {
        std::memcpy(digests[slots[lane]].Bytes.data(), &words[lane - group], kQuarter);
      } else {
        for (size_t i = 0; i < 4; ++i)
          PutFixed32(digests[slots[lane]].Bytes.data() + 4 * i, words[lane - group][i]);
      }
    }
  }
}

using TSideBySide = void (*)(const TMD5Input* inputs, const size_t* slots, size_t count, size_t blocks,
                             TMD5Digest* digests);

void FourSideBySide(const TMD5Input* inputs, const size_t* slots, size_t count, size_t blocks,
                    TMD5Digest* digests) {
  DigestsSideBySide<TLanes>(inputs, slots, count, blocks, digests);
}

// The side-by-side digests of each width up to the widest the processor runs.
struct TSideBySideWidths {
  TSideBySide Four = FourSideBySide;
  TSideBySide Eight = nullptr;
  TSideBySide Sixteen = nullptr;
};

// The wider vectors are built for the processors that have them, picked at run time: the library
// itself stays built for the baseline processor. With AVX-512VL the narrower vectors have the
// one-instruction rotate and three-input logic too, which takes a quarter off their time.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void EightSideBySide(const TMD5Input* inputs, const size_t* slots,
                                                     size_t count, size_t blocks, TMD5Digest* digests) {
  DigestsSideBySide<TLanes8>(inputs, slots, count, blocks, digests);
}

__attribute__((target("avx512f,avx512vl"))) void FourSideBySideVL(const TMD5Input* inputs,
                                                                  const size_t* slots, size_t count,
                                                                  size_t blocks, TMD5Digest* digests) {
  DigestsSideBySide<TLanes>(inputs, slots, count, blocks, digests);
}

__attribute__((target("avx512f,avx512vl"))) void EightSideBySideVL(const TMD5Input* inputs,
                                                                   const size_t* slots, size_t count,
                                                                   size_t blocks, TMD5Digest* digests) {
  DigestsSideBySide<TLanes8>(inputs, slots, count, blocks, digests);
}

__attribute__((target("avx512f,avx512vl"))) void SixteenSideBySide(const TMD5Input* inputs,
                                                                   const size_t* slots, size_t count,
                                                                   size_t blocks, TMD5Digest* digests) {
  DigestsSideBySide<TLanes16>(inputs, slots, count, blocks, digests);
}

TMD5Lanes ProcessorLanes() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
    return TMD5Lanes::Sixteen;
  if (__builtin_cpu_supports("avx2"))
    return TMD5Lanes::Eight;
  return TMD5Lanes::Four;
}

TSideBySideWidths WidthsUpTo(TMD5Lanes lanes) {
  switch (lanes) {
  case TMD5Lanes::Sixteen:
    return {FourSideBySideVL, EightSideBySideVL, SixteenSideBySide};
  case TMD5Lanes::Eight:
    return {FourSideBySide, EightSideBySide, nullptr};
  case TMD5Lanes::Four:
    break;
  }
  return {};
}
#else
TMD5Lanes ProcessorLanes() {
  return TMD5Lanes::Four;
}

TSideBySideWidths WidthsUpTo(TMD5Lanes) {
  return {};
}
#endif

thread_local TMD5Lanes laneCap = TMD5Lanes::Sixteen;

TMD5Lanes LanesInUse() {
  return std::min(laneCap, MD5WidestLanes());
}

const TSideBySideWidths& Widths(TMD5Lanes lanes) {
  static const TSideBySideWidths kWidths[] = {WidthsUpTo(TMD5Lanes::Four), WidthsUpTo(TMD5Lanes::Eight),
                                              WidthsUpTo(TMD5Lanes::Sixteen)};
  return kWidths[lanes == TMD5Lanes::Four ? 0 : lanes == TMD5Lanes::Eight ? 1 : 2];
}

} // namespace

TMD5Lanes MD5WidestLanes() {
  static const TMD5Lanes widest = ProcessorLanes();
  return widest;
}

TMD5Lanes CapMD5Lanes(TMD5Lanes lanes) {
  return std::exchange(laneCap, lanes);
}

void MD5Buffers(const TMD5Input* inputs, size_t count, TMD5Digest* digests) {
  const TMD5Lanes lanes = LanesInUse();
  const TSideBySideWidths& widths = Widths(lanes);
  // Messages wait for lanes with others of as many blocks: the positions of those of each block count
  // (less one) that wait.
  size_t slot[kMD5MostBlocksSideBySide][kMD5MostLanes];
  size_t waiting[kMD5MostBlocksSideBySide] = {};
  const auto flush = [&](size_t group) {
    const size_t n = std::exchange(waiting[group], 0);
    // A message alone is hashed the plain way: one lane of four would only cost more.
    if (n == 1) {
      digests[slot[group][0]] = MD5Buffer(inputs[slot[group][0]].Bytes, inputs[slot[group][0]].Count);
      return;
    }
    (n <= 4   ? widths.Four
     : n <= 8 ? widths.Eight
              : widths.Sixteen)(inputs, slot[group], n, group + 1, digests);
    digestsSideBySide += n;
  };
  for (size_t i = 0; i < count; ++i) {
    if (inputs[i].Count > kMD5SideBySideBytes) {
      digests[i] = MD5Buffer(inputs[i].Bytes, inputs[i].Count);
      continue;
    }
    const size_t group = PaddedBlocks(inputs[i].Count) - 1;
    slot[group][waiting[group]++] = i;
    if (waiting[group] == static_cast<size_t>(lanes))
      flush(group);
  }
  for (size_t group = 0; group < kMD5MostBlocksSideBySide; ++group)
    if (waiting[group] != 0)
      flush(group);
}

uint64_t MD5DigestsSideBySideOnThisThread() {
  return digestsSideBySide;
}

TMD5Digest MD5String(std::string_view text) {
  return MD5Buffer(text.data(), text.size());
}

bool SameMD5Digest(const TMD5Digest& a, const TMD5Digest& b) {
  return a.Bytes == b.Bytes;
}

std::string MD5DigestToHex(const TMD5Digest& digest) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * kMD5DigestSize);
  for (uint8_t byte : digest.Bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void XorBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out[i] = a[i] ^ b[i];
}

} // namespace qorvan
