/*
 * Keeps refusal counts in two maps, one keyed by address and one by lower-cased user name, under
 * one lock. Refuse sends both keys through Touch, raises the counts and lets DelayFor turn the
 * larger into a delay; CurrentDelay and Priority read the same counts through Count. Count drops
 * an expired entry only when its key is looked up, so stale entries can linger until then. Count
 * and Touch take no lock themselves: their callers must hold FLock.
 */
#include "engine/server/login_throttle.h"

#include "engine/runtime/cp1252.h"

#include <algorithm>

namespace qorvan {

namespace {

std::string UserKey(const std::string& userName) {
  std::string key = userName;
  for (char& c : key)
    c = AsciiLowerChar(c);
  return key;
}

} // namespace

int32_t TLoginThrottle::Count(TEntries& entries, const std::string& key, const TLoginThrottleLimits& limits,
                              TClock::time_point now) {
  auto found = entries.find(key);
  if (found == entries.end())
    return 0;
  if (now - found->second.Last > std::chrono::milliseconds(limits.MemoryMs)) {
    entries.erase(found);
    return 0;
  }
  return found->second.Refusals;
}

TLoginThrottle::TEntry& TLoginThrottle::Touch(TEntries& entries, const std::string& key,
                                              const TLoginThrottleLimits& limits, TClock::time_point now) {
  Count(entries, key, limits, now); // forgets an expired count first
  // A key already present never displaces another. The limit is raised to at least 1, so the map
  // has an entry whenever min_element runs and its result can be erased.
  if (entries.find(key) == entries.end() &&
      entries.size() >= static_cast<size_t>(std::max(1, limits.MaxEntries))) {
    auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.second.Last < b.second.Last;
    });
    entries.erase(oldest);
  }
  TEntry& entry = entries[key];
  entry.Last = now;
  return entry;
}

int32_t TLoginThrottle::DelayFor(int32_t refusals, const TLoginThrottleLimits& limits) {
  int64_t delay = std::max(0, limits.BaseDelayMs);
  // At the default limits, refusals 1 to 5 give 1000, 2000, 4000, 8000 and 10000 ms: the fifth
  // reaches 16000 and is cut to the cap. The 64-bit delay keeps the last doubling from
  // overflowing. A base above the cap is used undoubled.
  for (int32_t i = 1; i < refusals && delay < limits.MaxDelayMs; ++i)
    delay *= 2;
  return static_cast<int32_t>(std::min<int64_t>(delay, std::max(limits.BaseDelayMs, limits.MaxDelayMs)));
}

TLoginThrottle::TRefusal TLoginThrottle::Refuse(const std::string& address, const std::string& userName,
                                                const TLoginThrottleLimits& limits, TClock::time_point now) {
  std::lock_guard guard(FLock);
  TEntry& byAddress = Touch(FAddresses, address, limits, now);
  int32_t addressRefusals = ++byAddress.Refusals;
  int32_t userRefusals = ++Touch(FUsers, UserKey(userName), limits, now).Refusals;
  TRefusal refusal;
  refusal.DelayMs = DelayFor(std::max(addressRefusals, userRefusals), limits);
  refusal.Log = addressRefusals == 1;
  return refusal;
}

int32_t TLoginThrottle::CurrentDelay(const std::string& address, const std::string& userName,
                                     const TLoginThrottleLimits& limits, TClock::time_point now) {
  std::lock_guard guard(FLock);
  return DelayFor(
      std::max({1, Count(FAddresses, address, limits, now), Count(FUsers, UserKey(userName), limits, now)}),
      limits);
}

void TLoginThrottle::Succeed(const std::string& address, const std::string& userName) {
  std::lock_guard guard(FLock);
  FAddresses.erase(address);
  FUsers.erase(UserKey(userName));
}

int32_t TLoginThrottle::Priority(const std::string& address, const std::string& userName,
                                 const TLoginThrottleLimits& limits, TClock::time_point now) {
  std::lock_guard guard(FLock);
  // The sum, where the delay takes the larger: 2 refusals by address and 3 by name give 5.
  return Count(FAddresses, address, limits, now) + Count(FUsers, UserKey(userName), limits, now);
}

size_t TLoginThrottle::AddressCount() const {
  std::lock_guard guard(FLock);
  return FAddresses.size();
}

size_t TLoginThrottle::UserCount() const {
  std::lock_guard guard(FLock);
  return FUsers.size();
}

} // namespace qorvan
