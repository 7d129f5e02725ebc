#pragma once

// Blowfish, the engine's default block cipher: 64-bit blocks, 16 rounds, used in cipher-block-chaining
// mode. One TBlowfishData holds everything a key needs, including its chaining value, so it belongs to
// one user at a time (a table password, a connection); the routines allocate nothing and raise nothing
// except BlowfishInit on an empty key.

#include <cstddef>
#include <cstdint>

#include "engine/runtime/blowfish_tables.h"

namespace qorvan {

constexpr size_t kBlowfishBlockSize = 8;

// Key data of one key (4,184 bytes): initial and current chaining values, the four S-boxes and the
// P-array as the key schedule left them.
struct TBlowfishData {
  uint8_t InitialChain[kBlowfishBlockSize];
  uint8_t CurrentChain[kBlowfishBlockSize];
  uint32_t S[4][256];
  uint32_t P[kBlowfishRounds + 2];
};
constexpr size_t kBlowfishDataSize = 4184;
static_assert(sizeof(TBlowfishData) == kBlowfishDataSize);

// Runs the key schedule with `keyLength` bytes of `key`, used cyclically (any length from 1 byte).
// Both chaining values become `initialChain` (8 bytes), or zeros when it is null.
// Raises std::invalid_argument when the key is empty.
void BlowfishInit(TBlowfishData& data, const void* key, size_t keyLength,
                  const uint8_t* initialChain = nullptr);

// One 8-byte block, read and written as two big-endian words. `in` and `out` may be the same bytes.
void BlowfishEncryptBlock(const TBlowfishData& data, const uint8_t* in, uint8_t* out);
void BlowfishDecryptBlock(const TBlowfishData& data, const uint8_t* in, uint8_t* out);

// One block in chaining mode; each advances the current chaining value. In and out may coincide.
void BlowfishEncryptCBC(TBlowfishData& data, const uint8_t* in, uint8_t* out);
void BlowfishDecryptCBC(TBlowfishData& data, const uint8_t* in, uint8_t* out);

// Sets the current chaining value back to the initial one.
void BlowfishReset(TBlowfishData& data);

// A whole buffer as its own message, in place: its whole 8-byte blocks in chaining mode, a tail of
// fewer than 8 bytes left as it is, then the chaining value reset. The length never changes.
void BlowfishEncryptBuffer(TBlowfishData& data, void* buffer, size_t size);
void BlowfishDecryptBuffer(TBlowfishData& data, void* buffer, size_t size);

} // namespace qorvan
