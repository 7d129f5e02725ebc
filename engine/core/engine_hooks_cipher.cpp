// The engine's cipher calls: the host's hooks when installed, Blowfish in chaining mode otherwise.

#include "engine/core/engine_hooks.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/blowfish.h"

#include <stdexcept>

namespace qorvan {
namespace {

// Key data of the built-in cipher; being a type of its own, it can be told from a host's key data
// at run time.
struct TBlowfishCryptoData final : TCryptoData {
  TBlowfishData Data;
};

TBlowfishData& BlowfishOf(TCryptoData& data) {
  // Key data from a host's init hook fails this cast and raises an error instead of being read as
  // Blowfish state.
  auto* blowfish = dynamic_cast<TBlowfishCryptoData*>(&data);
  if (blowfish == nullptr)
    throw std::logic_error("key data was not made by the engine's cipher");
  return blowfish->Data;
}

} // namespace

std::unique_ptr<TCryptoData> TEngineHooks::CryptoInit(const uint8_t* key, size_t keyLength) const {
  // Each cipher hook is tested separately, so a host that makes its own key data must also install
  // the block and reset hooks; otherwise the built-in branches reject that data.
  if (FCryptoInit)
    return FCryptoInit(key, keyLength);
  auto data = std::make_unique<TBlowfishCryptoData>();
  BlowfishInit(data->Data, key, keyLength);
  return data;
}

void TEngineHooks::EncryptBlock(TCryptoData& data, uint8_t* block) const {
  if (FEncryptBlock)
    FEncryptBlock(data, block);
  else
    BlowfishEncryptCBC(BlowfishOf(data), block, block);
}

void TEngineHooks::DecryptBlock(TCryptoData& data, uint8_t* block) const {
  if (FDecryptBlock)
    FDecryptBlock(data, block);
  else
    BlowfishDecryptCBC(BlowfishOf(data), block, block);
}

void TEngineHooks::CryptoReset(TCryptoData& data) const {
  if (FCryptoReset)
    FCryptoReset(data);
  else
    BlowfishReset(BlowfishOf(data));
}

namespace {

// Runs `step` over the whole 8-byte blocks and resets the chaining value afterwards, also on failure.
template <typename Step>
void OverBlocks(const TEngineHooks& hooks, TCryptoData& data, uint8_t* buffer, size_t bufferSize, Step step) {
  try {
    // The division drops the tail: 20 bytes give blocks at 0 and 8, and bytes 16 to 19 stay as
    // they are. Under 8 bytes nothing is ciphered, but the reset still runs.
    for (size_t block = 0; block < bufferSize / kBlowfishBlockSize; ++block)
      step(buffer + block * kBlowfishBlockSize);
  } catch (...) {
    BestEffortCleanup([&] { hooks.CryptoReset(data); });
    throw;
  }
  // Every buffer thus starts from the same chaining value and can be decrypted without the ones
  // before it.
  hooks.CryptoReset(data);
}

} // namespace

void TEngineHooks::Encrypt(TCryptoData& data, uint8_t* buffer, size_t bufferSize) const {
  OverBlocks(*this, data, buffer, bufferSize, [&](uint8_t* block) { EncryptBlock(data, block); });
}

void TEngineHooks::Decrypt(TCryptoData& data, uint8_t* buffer, size_t bufferSize) const {
  OverBlocks(*this, data, buffer, bufferSize, [&](uint8_t* block) { DecryptBlock(data, block); });
}

} // namespace qorvan
