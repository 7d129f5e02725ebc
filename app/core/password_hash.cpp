#include "app/core/password_hash.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace quendor {

namespace {

void InitSodium() {
  // sodium_init is safe to call from several threads and again after success; this only spares the
  // call on every use.
  static const bool ready = sodium_init() >= 0;
  if (!ready)
    throw std::runtime_error("libsodium could not be initialised");
}

std::string WithoutTrailingBlanks(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

using TDigest = std::array<unsigned char, crypto_generichash_BYTES>;

TDigest Digest(const std::string& text) {
  TDigest digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  return digest;
}

} // namespace

std::string HashPassword(const std::string& password) {
  InitSodium();
  const std::string text = WithoutTrailingBlanks(password);
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("the password hash could not be made (out of memory)");
  return std::string(hash);
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  InitSodium();
  const std::string text = WithoutTrailingBlanks(password);
  // The stored text must fit libsodium's buffer with its terminator, or it is no hash of ours.
  if (text.empty() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
    return false;
  return crypto_pwhash_str_verify(hash.c_str(), text.data(), text.size()) == 0;
}

bool SamePlainPassword(const std::string& stored, const std::string& typed) {
  InitSodium();
  const std::string a = WithoutTrailingBlanks(stored);
  const std::string b = WithoutTrailingBlanks(typed);
  if (a.empty() || b.empty())
    return false;
  // Digests of equal length, compared in constant time, so neither the contents nor the point of the
  // first difference show in the time taken.
  const TDigest da = Digest(a);
  const TDigest db = Digest(b);
  return sodium_memcmp(da.data(), db.data(), da.size()) == 0;
}

bool StoredPasswordMatches(const std::string& hash, const std::string& plain, const std::string& typed) {
  return hash.empty() ? SamePlainPassword(plain, typed) : VerifyPassword(hash, typed);
}

} // namespace quendor
