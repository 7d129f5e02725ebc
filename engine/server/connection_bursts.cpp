/*
 * Decides whether a connection opens a new burst by keeping the last time seen per address under
 * one lock.
 */
#include "engine/server/connection_bursts.h"

#include <algorithm>

namespace qorvan {

bool TConnectionBursts::Opens(const std::string& address, int32_t gapMs, int32_t maxAddresses,
                              TClock::time_point now) {
  std::lock_guard guard(FLock);
  auto found = FLast.find(address);
  if (found != FLast.end()) {
    const bool opens = now - found->second >= std::chrono::milliseconds(gapMs);
    // The time moves on even when no burst opens: with a gap of 1000 ms, connections at 0, 900 and
    // 1800 ms are one burst.
    found->second = now;
    return opens;
  }
  // A limit of zero or less counts as one.
  if (FLast.size() >= static_cast<size_t>(std::max(1, maxAddresses))) {
    // Those whose burst ended go first; else the one seen longest ago.
    std::erase_if(FLast,
                  [&](const auto& entry) { return now - entry.second >= std::chrono::milliseconds(gapMs); });
    if (FLast.size() >= static_cast<size_t>(std::max(1, maxAddresses)))
      FLast.erase(std::min_element(FLast.begin(), FLast.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  FLast.emplace(address, now);
  return true;
}

size_t TConnectionBursts::AddressCount() const {
  std::lock_guard guard(FLock);
  return FLast.size();
}

} // namespace qorvan
