#pragma once

// TDataPassword: one table password a session holds, with its MD5 digest and the cipher key data made
// from that digest. A table header stores its password's digest encrypted with that password's key, so
// CompareDigest tells whether a header belongs to this password.
//
// The text is a TSecretText: it never reaches a log, an error text or a trace. Owns its key data unless
// it is a Copy, which refers to the other object's key data (that object must outlive the copy).
// Used by its session's thread.

#include "engine/core/engine_hooks.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/secret_text.h"

#include <memory>
#include <string>

namespace qorvan {

class TDataPassword {
public:
  TDataPassword() = default;
  TDataPassword(const TDataPassword&) = delete;
  TDataPassword& operator=(const TDataPassword&) = delete;

  // Stores the text, its digest and the key data the engine's cipher makes from the 16-byte digest.
  void Initialize(const std::string& password);
  // Whether the text equals this password exactly (case and marks count).
  bool ComparePassword(const std::string& value) const { return FPassword.Reveal() == value; }
  // Decrypts a copy of the 16-byte encrypted digest with this password's key data and compares it with
  // this password's digest.
  bool CompareDigest(const TMD5Digest& encryptedDigest) const;
  // Takes the other object's text and digest and refers to its key data.
  void Copy(const TDataPassword& value);

  const TSecretText& Password() const { return FPassword; }
  const TMD5Digest& Digest() const { return FDigest; }
  // The key data, null before Initialize or Copy.
  TCryptoData* Data() const { return FData; }

private:
  TSecretText FPassword;
  TMD5Digest FDigest;
  std::unique_ptr<TCryptoData> FOwnedData;
  TCryptoData* FData = nullptr;
};

} // namespace qorvan
