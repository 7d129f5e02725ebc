#pragma once

// User passwords at rest: a salted slow hash in libsodium's self-describing string form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), made with the interactive limits so a login stays
// under a second. The login verifies against it, and upgrades an old plain value once it has matched;
// the users register stores new passwords through it.
//
// A password counts without its trailing blanks, as the plain column always kept it (a string
// parameter drops them), so a hash made by one caller matches what another caller was given. An empty
// password never matches: the plain column held no value for it either.
//
// Thread-safe; libsodium is initialised on first use.

#include <string>

namespace quendor {

// The hash to store for `password`. Throws std::runtime_error when it cannot be made (out of memory).
std::string HashPassword(const std::string& password);

// True when `password` matches `hash` (a string made by HashPassword); false for a malformed hash.
bool VerifyPassword(const std::string& hash, const std::string& password);

// True when a typed password equals an old plain stored one. The time taken does not depend on where
// the two first differ.
bool SamePlainPassword(const std::string& stored, const std::string& typed);

// True when `typed` is the password of a user row whose hash column holds `hash` and whose old plain
// column holds `plain`: the hash decides when there is one, else the plain value a login has not yet
// replaced.
bool StoredPasswordMatches(const std::string& hash, const std::string& plain, const std::string& typed);

} // namespace quendor
