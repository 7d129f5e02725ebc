#pragma once

// TLoginThrottle: what the server remembers of refused logins, per peer address and per user name, so
// that guessing over fresh connections meets the same slowing as guessing on one connection.
//
// Each address and each user name counts its refusals. A refusal is answered after a delay that doubles
// with the larger of the two counts (the base delay for the first) up to a cap. A success resets both
// counts. A count that sees no refusal for the memory time is forgotten, which ends a burst; only the
// first refusal of an address's burst is logged. The counts also order waiting password checks: the
// fewer refusals behind an attempt, the sooner it is checked (see TPasswordChecks), so guessers wait
// behind everyone else without locking anyone out.
//
// At most a given number of addresses and of user names are remembered; beyond it the entry whose last
// refusal is oldest goes. Any thread may call; one call at a time is served.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qorvan {

struct TLoginThrottleLimits {
  int32_t BaseDelayMs = 1000;
  int32_t MaxDelayMs = 10000;
  // A count with no refusal for this long is forgotten.
  int32_t MemoryMs = 60000;
  // Addresses and user names remembered, each.
  int32_t MaxEntries = 4096;
};

class TLoginThrottle {
public:
  using TClock = std::chrono::steady_clock;

  struct TRefusal {
    // How long to hold the answer back.
    int32_t DelayMs = 0;
    // True for the first refusal of the address's burst.
    bool Log = false;
  };

  // Counts a refusal of `userName` from `address` and gives its delay.
  TRefusal Refuse(const std::string& address, const std::string& userName, const TLoginThrottleLimits& limits,
                  TClock::time_point now = TClock::now());
  // The delay a refusal would get now, without counting one (for refusals that are not failed guesses).
  int32_t CurrentDelay(const std::string& address, const std::string& userName,
                       const TLoginThrottleLimits& limits, TClock::time_point now = TClock::now());
  // Forgets the refusals of both.
  void Succeed(const std::string& address, const std::string& userName);
  // The refusals remembered for both together: the waiting order of a password check (lower first).
  int32_t Priority(const std::string& address, const std::string& userName,
                   const TLoginThrottleLimits& limits, TClock::time_point now = TClock::now());
  // Entries remembered (addresses, user names), for tests.
  size_t AddressCount() const;
  size_t UserCount() const;

private:
  struct TEntry {
    int32_t Refusals = 0;
    TClock::time_point Last;
  };
  // Keys compare user names without regard to ASCII case, as the configuration does.
  using TEntries = std::map<std::string, TEntry>;

  static int32_t Count(TEntries& entries, const std::string& key, const TLoginThrottleLimits& limits,
                       TClock::time_point now);
  static TEntry& Touch(TEntries& entries, const std::string& key, const TLoginThrottleLimits& limits,
                       TClock::time_point now);
  static int32_t DelayFor(int32_t refusals, const TLoginThrottleLimits& limits);

  mutable std::mutex FLock;
  TEntries FAddresses, FUsers;
};

} // namespace qorvan
