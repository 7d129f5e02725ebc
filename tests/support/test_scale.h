#pragma once

// How many records a long-running test takes: the sanitizers make a test some 20 times slower, so a
// sanitized build takes fewer. QORVAN_TEST_RECORDS, when set, gives the number for every build.

#include <algorithm>
#include <cstdlib>

namespace qorvan::test {

// True in an AddressSanitizer build, as gcc and clang each tell it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// The longest a wait for a condition may take before the test calls it a hang. The wait ends as soon as
// its condition holds, so a generous bound costs nothing when all is well, while a busy machine, on which
// a sanitized build runs many times slower still, slows the test without failing it.
inline int HangGuardMs() {
  return kSanitizedBuild ? 90000 : 30000;
}

inline int ManyRecords(int plain, int sanitized) {
  if (const char* count = std::getenv("QORVAN_TEST_RECORDS"))
    return std::max(10, std::atoi(count));
  return kSanitizedBuild ? sanitized : plain;
}

} // namespace qorvan::test
