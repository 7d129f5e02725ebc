/*
 * Implements the Blowfish key schedule, the block cipher and its chaining mode over caller-owned
 * key data. BlowfishInit must run first, since the other routines read the tables and chaining
 * values it fills. The block routines leave the key data unchanged, while the CBC routines store
 * the last cipher block in CurrentChain for the next call. The buffer routines run CBC over whole
 * blocks and then restore the initial chain, so consecutive buffers are independent messages.
 */
#include "engine/runtime/blowfish.h"

#include <cstring>
#include <stdexcept>

#include "engine/runtime/md5.h"

namespace qorvan {
namespace {

inline uint32_t ReadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void WriteBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The four bytes of x, highest first, pick one entry from each S-box. The sums wrap modulo 2^32,
// which the cipher relies on.
inline uint32_t Round(const TBlowfishData& data, uint32_t x) {
  return ((data.S[0][x >> 24] + data.S[1][(x >> 16) & 0xFF]) ^ data.S[2][(x >> 8) & 0xFF]) +
         data.S[3][x & 0xFF];
}

void EncryptWords(const TBlowfishData& data, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // Two rounds per pass let the halves trade roles without a swap; the crossed assignment at the
  // end settles the order.
  for (int i = 0; i < kBlowfishRounds; i += 2) {
    l ^= data.P[i];
    r ^= Round(data, l);
    r ^= data.P[i + 1];
    l ^= Round(data, r);
  }
  left = r ^ data.P[kBlowfishRounds + 1];
  right = l ^ data.P[kBlowfishRounds];
}

void DecryptWords(const TBlowfishData& data, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  // The same network with the P-array taken backwards, from entry 17 down to 0, which undoes
  // EncryptWords.
  for (int i = kBlowfishRounds + 1; i > 1; i -= 2) {
    l ^= data.P[i];
    r ^= Round(data, l);
    r ^= data.P[i - 1];
    l ^= Round(data, r);
  }
  left = r ^ data.P[0];
  right = l ^ data.P[1];
}

} // namespace

void BlowfishInit(TBlowfishData& data, const void* key, size_t keyLength, const uint8_t* initialChain) {
  if (key == nullptr || keyLength == 0)
    throw std::invalid_argument("Blowfish key is empty");
  std::memcpy(data.P, kBlowfishInitialP, sizeof data.P);
  std::memcpy(data.S, kBlowfishInitialS, sizeof data.S);
  if (initialChain != nullptr)
    std::memcpy(data.InitialChain, initialChain, kBlowfishBlockSize);
  else
    std::memset(data.InitialChain, 0, kBlowfishBlockSize);
  std::memcpy(data.CurrentChain, data.InitialChain, kBlowfishBlockSize);

  const uint8_t* keyBytes = static_cast<const uint8_t*>(key);
  // The key repeats across word borders: the 3-byte key "abc" gives the words "abca", "bcab" and
  // so on.
  size_t next = 0;
  for (uint32_t& word : data.P) {
    uint32_t keyWord = 0;
    for (int i = 0; i < 4; ++i) {
      keyWord = keyWord << 8 | keyBytes[next];
      next = (next + 1) % keyLength;
    }
    word ^= keyWord;
  }

  // Starting from a zero block, each result replaces two table words and is the input of the next
  // encryption, which already uses the replaced words. The order, P-array first and then the
  // S-boxes, therefore determines the final key data.
  uint32_t left = 0, right = 0;
  for (int i = 0; i < kBlowfishRounds + 2; i += 2) {
    EncryptWords(data, left, right);
    data.P[i] = left;
    data.P[i + 1] = right;
  }
  for (auto& box : data.S) {
    for (int i = 0; i < 256; i += 2) {
      EncryptWords(data, left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void BlowfishEncryptBlock(const TBlowfishData& data, const uint8_t* in, uint8_t* out) {
  // Both words are read before anything is written, so `in` and `out` may coincide.
  uint32_t left = ReadBig32(in), right = ReadBig32(in + 4);
  EncryptWords(data, left, right);
  WriteBig32(out, left);
  WriteBig32(out + 4, right);
}

void BlowfishDecryptBlock(const TBlowfishData& data, const uint8_t* in, uint8_t* out) {
  uint32_t left = ReadBig32(in), right = ReadBig32(in + 4);
  DecryptWords(data, left, right);
  WriteBig32(out, left);
  WriteBig32(out + 4, right);
}

void BlowfishEncryptCBC(TBlowfishData& data, const uint8_t* in, uint8_t* out) {
  uint8_t block[kBlowfishBlockSize];
  XorBytes(in, data.CurrentChain, block, kBlowfishBlockSize);
  BlowfishEncryptBlock(data, block, out);
  std::memcpy(data.CurrentChain, out, kBlowfishBlockSize);
}

void BlowfishDecryptCBC(TBlowfishData& data, const uint8_t* in, uint8_t* out) {
  // Keep the cipher text before `out` (which may be `in`) is overwritten: it chains the next block.
  uint8_t cipher[kBlowfishBlockSize];
  std::memcpy(cipher, in, kBlowfishBlockSize);
  BlowfishDecryptBlock(data, cipher, out);
  XorBytes(out, data.CurrentChain, out, kBlowfishBlockSize);
  std::memcpy(data.CurrentChain, cipher, kBlowfishBlockSize);
}

void BlowfishReset(TBlowfishData& data) {
  std::memcpy(data.CurrentChain, data.InitialChain, kBlowfishBlockSize);
}

// Starts from the current chaining value, so single-block CBC calls made before it need a
// BlowfishReset first. For 20 bytes it handles the blocks at 0 and 8 and leaves bytes 16 to 19.
void BlowfishEncryptBuffer(TBlowfishData& data, void* buffer, size_t size) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i + kBlowfishBlockSize <= size; i += kBlowfishBlockSize)
    BlowfishEncryptCBC(data, bytes + i, bytes + i);
  BlowfishReset(data);
}

void BlowfishDecryptBuffer(TBlowfishData& data, void* buffer, size_t size) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i + kBlowfishBlockSize <= size; i += kBlowfishBlockSize)
    BlowfishDecryptCBC(data, bytes + i, bytes + i);
  BlowfishReset(data);
}

} // namespace qorvan
