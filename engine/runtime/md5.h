#pragma once

// MD5 message digest (RFC 1321). The engine uses it for the signatures at the head of its files and
// messages, for password digests, for the hash stored in every record and as the key of a password's
// cipher. Plain routines with no state of their own; a context belongs to its caller and one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

constexpr size_t kMD5DigestSize = 16;
constexpr size_t kMD5BlockSize = 64;

// A 16-byte digest in the byte order RFC 1321 prints it: word A little-endian first, then B, C, D.
struct TMD5Digest {
  std::array<uint8_t, kMD5DigestSize> Bytes{};

  const uint8_t* data() const { return Bytes.data(); }
  uint8_t* data() { return Bytes.data(); }
};

// The running state of one digest (88 bytes): the four state words, the count of bits hashed so far
// (low word first) and the bytes of a block not yet full.
struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2];
  uint8_t Buffer[kMD5BlockSize];
};
static_assert(sizeof(TMD5Context) == 88);

// Zeroes the context and sets the initial state words.
void MD5Init(TMD5Context& context);

// Adds `count` bytes to the digest. Full blocks are hashed straight from `bytes`.
void MD5Update(TMD5Context& context, const void* bytes, size_t count);

// Pads, appends the bit count, writes the digest and zeroes the context.
void MD5Final(TMD5Digest& digest, TMD5Context& context);

// The compression function: folds one 64-byte block into the four state words.
void MD5Transform(uint32_t state[4], const uint8_t block[kMD5BlockSize]);

// The digest of `count` bytes, and of a text's bytes (no terminator).
TMD5Digest MD5Buffer(const void* bytes, size_t count);

// One message of MD5Buffers.
struct TMD5Input {
  const void* Bytes = nullptr;
  size_t Count = 0;
};
// Messages of up to this many bytes fit one block once padded; each block more holds 64 bytes more.
constexpr size_t kMD5OneBlockBytes = 55;
// MD5Buffers takes messages of up to this many blocks once padded (up to kMD5SideBySideBytes bytes)
// side by side; longer ones go one by one.
constexpr size_t kMD5MostBlocksSideBySide = 4;
constexpr size_t kMD5SideBySideBytes = kMD5OneBlockBytes + (kMD5MostBlocksSideBySide - 1) * kMD5BlockSize;
// How many messages of as many blocks MD5Buffers takes through the 64 steps side by side at most: 4 in
// 128-bit vectors on any processor, 8 in 256-bit ones where it has AVX2, 16 in 512-bit ones where it
// has AVX-512F and VL (and then the narrower vectors use AVX-512VL's instructions too).
enum class TMD5Lanes : uint8_t { Four = 4, Eight = 8, Sixteen = 16 };
constexpr size_t kMD5MostLanes = 16;
// The widest this processor runs.
TMD5Lanes MD5WidestLanes();
// Keeps MD5Buffers on the calling thread to at most `lanes` (and to what the processor runs) and
// returns the cap it replaces, so a test can put each width against the plain digest.
TMD5Lanes CapMD5Lanes(TMD5Lanes lanes);
// The digests of `count` messages into `digests`, each as MD5Buffer gives it. Messages of up to
// kMD5SideBySideBytes bytes go through the 64 steps side by side, one message per lane of a vector as
// wide as the processor allows, with others that pad to as many blocks: the steps of one digest wait
// on each other, and many side by side take little longer than one. Each group's short last vector
// takes the narrowest width that holds it; a lone message and longer messages go one by one. Hand
// it up to kMD5MostLanes messages at a time to fill the widest vector.
void MD5Buffers(const TMD5Input* inputs, size_t count, TMD5Digest* digests);
// Digests MD5Buffers worked out side by side on the calling thread so far (work a caller can count).
uint64_t MD5DigestsSideBySideOnThisThread();
TMD5Digest MD5String(std::string_view text);

// True when both digests hold the same 16 bytes.
bool SameMD5Digest(const TMD5Digest& a, const TMD5Digest& b);

// 32 upper-case hexadecimal digits, two per byte, byte 0 first.
std::string MD5DigestToHex(const TMD5Digest& digest);

// out[i] = a[i] XOR b[i] for i < n; out may be a or b.
void XorBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

} // namespace qorvan
