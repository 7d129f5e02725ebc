/*
 * Turns a password text into an MD5 digest and cipher key data, then recognises an encrypted
 * digest by decrypting it with that key data.
 */
#include "engine/core/data_password.h"

#include "engine/core/data_engine.h"

namespace qorvan {

void TDataPassword::Initialize(const std::string& password) {
  FPassword = TSecretText(password);
  FDigest = MD5String(password);
  FOwnedData = DataEngine().Hooks().CryptoInit(FDigest.Bytes.data(), FDigest.Bytes.size());
  FData = FOwnedData.get();
}

bool TDataPassword::CompareDigest(const TMD5Digest& encryptedDigest) const {
  if (!FData)
    return false;
  // Decryption overwrites its buffer, so it works on a copy and the caller's digest stays
  // encrypted.
  TMD5Digest decrypted = encryptedDigest;
  DataEngine().Hooks().Decrypt(*FData, decrypted.Bytes.data(), decrypted.Bytes.size());
  return SameMD5Digest(decrypted, FDigest);
}

void TDataPassword::Copy(const TDataPassword& value) {
  FPassword = value.FPassword;
  FDigest = value.FDigest;
  FOwnedData.reset();
  FData = value.FData;
}

} // namespace qorvan
