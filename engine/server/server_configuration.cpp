/*
 * Holds the server's settings and users in memory and answers whether an address, a login or a
 * further connection is admitted. One lock, FSection, guards the settings and users, and methods
 * that edit them on request call Changed while still holding it. Password hashing is deliberately
 * slow, so it runs before the lock is taken or after it is released. A login therefore copies the
 * stored hash out under the lock and verifies the copy. A password still stored as plain text is
 * replaced by its hash at the first successful login.
 */
#include "engine/server/server_configuration.h"

#include "engine/os/os_socket.h"
#include "engine/os/os_system.h"
#include "engine/runtime/pattern_match.h"

#include <atomic>
#include <filesystem>
#include <sodium.h>
#include <stdexcept>
#include <strings.h>

namespace qorvan {

namespace {

// Atomic because hashing reads it without holding FSection.
std::atomic<bool> gFastHashes{false};

// The static is initialised once even when several threads arrive together. A failed start is
// remembered, so later calls raise again rather than retry. sodium_init returns 1 when the library
// is already initialised, hence the test for 0 or more.
void EnsureSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready)
    throw std::runtime_error("The password library cannot be initialised");
}

} // namespace

void TConfiguration::SetFastPasswordHashes(bool fast) {
  gFastHashes = fast;
}

// Each call draws a new random salt, so hashing the same password twice gives different strings.
// Compare through VerifyServerPassword, never by hashing again. The cost settings are stored in
// the string itself, so fast and normal hashes both verify whatever the current switch says.
std::string HashServerPassword(const TSecretText& password) {
  EnsureSodium();
  char hash[crypto_pwhash_STRBYTES];
  bool fast = gFastHashes.load();
  const std::string& bytes = password.Reveal();
  if (crypto_pwhash_str(hash, bytes.data(), bytes.size(),
                        fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("A password cannot be hashed");
  return hash;
}

bool VerifyServerPassword(const std::string& hash, const TSecretText& password) {
  EnsureSodium();
  const std::string& bytes = password.Reveal();
  return !hash.empty() && crypto_pwhash_str_verify(hash.c_str(), bytes.data(), bytes.size()) == 0;
}

// Tells a hash from a plain-text password by its prefix, which covers both the argon2i and
// argon2id forms. LoginUser chooses its path by this test.
bool IsServerPasswordHash(const std::string& stored) {
  return stored.rfind("$argon2", 0) == 0;
}

// Names that differ only in letter case are equivalent under this order, so a map using it holds
// "Admin" and "admin" as one entry.
bool TConfiguration::TNoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

TConfiguration::TConfiguration() {
  FValues.TemporaryDirectory = GetTempDirectoryStr();
}

// Returns a copy, so the caller can read the settings without holding the lock.
TServerConfigValues TConfiguration::GetServer() const {
  std::lock_guard guard(FSection);
  return FValues;
}

void TConfiguration::ModifyServer(const TServerConfigValues& values) {
  std::lock_guard guard(FSection);
  FValues = values;
  Changed();
}

// An existing directory is kept and a missing one is created; the system's temporary directory is
// the fallback when the setting is empty or creation fails. The error-code overloads keep file
// system errors from raising. Changed is not called for the replacement.
void TConfiguration::CheckTemporaryDirectory() {
  std::lock_guard guard(FSection);
  std::error_code error;
  if (FValues.TemporaryDirectory.empty() ||
      (!std::filesystem::is_directory(FValues.TemporaryDirectory, error) &&
       !std::filesystem::create_directories(FValues.TemporaryDirectory, error)))
    FValues.TemporaryDirectory = GetTempDirectoryStr();
}

// Takes no lock itself: the caller must hold FSection and must not use the pointer after releasing
// it, since DeleteUser may remove the entry.
const TConfiguration::TConfigUser* TConfiguration::FindUser(const std::string& userName) const {
  auto found = FUsers.find(userName);
  return found == FUsers.end() ? nullptr : &found->second;
}

TConfiguration::TConfigUser* TConfiguration::FindUser(const std::string& userName) {
  auto found = FUsers.find(userName);
  return found == FUsers.end() ? nullptr : &found->second;
}

bool TConfiguration::AddUser(const std::string& userName, const TSecretText& password,
                             const std::string& description, bool isAdministrator, uint16_t maxConnections) {
  std::string hash = HashServerPassword(password); // slow: outside the lock
  std::lock_guard guard(FSection);
  if (FindUser(userName))
    return false;
  FUsers[userName] = TConfigUser{userName, "", hash, description, isAdministrator, maxConnections, 0};
  Changed();
  return true;
}

bool TConfiguration::DeleteUser(const std::string& userName) {
  std::lock_guard guard(FSection);
  if (FUsers.erase(userName) == 0)
    return false;
  Changed();
  return true;
}

bool TConfiguration::ModifyUserPassword(const std::string& userName, const TSecretText& password) {
  std::string hash = HashServerPassword(password);
  std::lock_guard guard(FSection);
  TConfigUser* user = FindUser(userName);
  if (!user)
    return false;
  user->PasswordHash = hash;
  Changed();
  return true;
}

bool TConfiguration::ModifyUser(const std::string& userName, const TSecretText& password,
                                const std::string& description, bool isAdministrator,
                                uint16_t maxConnections) {
  // An empty password means "leave it as it is": the hash stays empty here and the stored one is
  // not overwritten below.
  std::string hash = password.IsEmpty() ? std::string() : HashServerPassword(password);
  std::lock_guard guard(FSection);
  TConfigUser* user = FindUser(userName);
  if (!user)
    return false;
  if (!hash.empty())
    user->PasswordHash = hash;
  user->Description = description;
  user->Administrator = isAdministrator;
  user->MaxConnections = maxConnections;
  Changed();
  return true;
}

bool TConfiguration::GetUser(const std::string& userName, TSecretText& password, std::string& description,
                             bool& isAdministrator, uint16_t& maxConnections) const {
  std::lock_guard guard(FSection);
  const TConfigUser* user = FindUser(userName);
  if (!user)
    return false;
  // Only a hash is normally kept, so the password cannot be given back and the caller receives an
  // empty one.
  password = TSecretText();
  description = user->Description;
  isAdministrator = user->Administrator;
  maxConnections = user->MaxConnections;
  return true;
}

std::vector<std::string> TConfiguration::GetUserList() const {
  std::lock_guard guard(FSection);
  std::vector<std::string> names;
  for (const auto& entry : FUsers)
    names.push_back(entry.second.Name);
  return names;
}

bool TConfiguration::LoginUser(const std::string& userName, const TSecretText& password) {
  std::string hash;
  {
    std::lock_guard guard(FSection);
    if (const TConfigUser* user = FindUser(userName))
      hash = user->PasswordHash;
  }
  if (!hash.empty() && !IsServerPasswordHash(hash))
    return LoginPlainUser(userName, hash, password);
  // Also reached by a known user whose stored password is empty, so such a user cannot log in.
  if (hash.empty()) {
    // An unknown user costs the same time as a wrong password, so names cannot be probed by timing.
    static const std::string decoy = HashServerPassword(TSecretText("decoy"));
    VerifyServerPassword(decoy, password);
    return false;
  }
  return VerifyServerPassword(hash, password);
}

bool TConfiguration::LoginPlainUser(const std::string& userName, const std::string& plain,
                                    const TSecretText& password) {
  const std::string& given = password.Reveal();
  // The lengths must be compared first, because sodium_memcmp reads plain.size() bytes from both
  // buffers. It takes the same time wherever the first difference lies.
  if (given.size() != plain.size() || sodium_memcmp(given.data(), plain.data(), plain.size()) != 0)
    return false;
  std::string hash = HashServerPassword(password);
  std::lock_guard guard(FSection);
  TConfigUser* user = FindUser(userName);
  // The lock was free during hashing, so the user may have been deleted or given another password
  // meanwhile. The new hash is stored only if the plain text just checked is still there.
  if (user && user->PasswordHash == plain) {
    user->PasswordHash = hash;
    try {
      Changed();
    } catch (const std::exception&) {
      // Logged by the store; the hash stays in memory and the next change writes it.
    }
  }
  return true;
}

bool TConfiguration::CheckForAdministrator(const std::string& userName) const {
  std::lock_guard guard(FSection);
  const TConfigUser* user = FindUser(userName);
  return user && user->Administrator;
}

// Checks and counts in one step under the lock, so two simultaneous logins cannot both take the
// last place. With a maximum of 2, the second connection passes (1 + 1 is not above 2) and the
// third is refused; a maximum of 0 refuses everyone. Each success needs a later DisconnectUser to
// free the place.
bool TConfiguration::CheckUserMaxConnections(const std::string& userName) {
  std::lock_guard guard(FSection);
  TConfigUser* user = FindUser(userName);
  if (!user || user->CurConnections + 1 > user->MaxConnections)
    return false;
  ++user->CurConnections;
  return true;
}

void TConfiguration::DisconnectUser(const std::string& userName) {
  std::lock_guard guard(FSection);
  TConfigUser* user = FindUser(userName);
  // The test keeps the count from going below zero when a disconnect has no counted connection
  // behind it.
  if (user && user->CurConnections > 0)
    --user->CurConnections;
}

int32_t TConfiguration::UserConnections(const std::string& userName) const {
  std::lock_guard guard(FSection);
  const TConfigUser* user = FindUser(userName);
  return user ? user->CurConnections : 0;
}

// An address needs a match in the authorised list and none in the blocked list, so blocking wins
// when both match. An empty authorised list admits nobody; "*" there with an empty blocked list
// admits everyone.
bool TConfiguration::CheckIPAddress(const std::string& rawAddress) const {
  std::string address = NormalizePeerAddress(rawAddress);
  std::lock_guard guard(FSection);
  auto matches = [&](const std::string& pattern) {
    return pattern == "*" || MatchWildcardMask(address, pattern, false, false);
  };
  bool admitted = false;
  for (const auto& pattern : FValues.AuthorizedAddresses)
    if (matches(pattern)) {
      admitted = true;
      break;
    }
  if (!admitted)
    return false;
  for (const auto& pattern : FValues.BlockedAddresses)
    if (matches(pattern))
      return false;
  return true;
}

} // namespace qorvan
