#pragma once

// TConnectionBursts: connections that never log in are logged once per burst of their address, so that a
// flood of connections from one address writes a line, not two for each of them.
//
// A burst of an address lasts while connections keep coming from it less than the gap apart; the first
// connection of a burst opens it. At most a given number of addresses are remembered; beyond it the one
// seen longest ago goes. Any thread may call.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qorvan {

class TConnectionBursts {
public:
  using TClock = std::chrono::steady_clock;

  // Counts a connection from `address`; true when it opens a burst (none came from there for `gapMs`).
  bool Opens(const std::string& address, int32_t gapMs, int32_t maxAddresses,
             TClock::time_point now = TClock::now());
  // Addresses remembered, for tests.
  size_t AddressCount() const;

private:
  mutable std::mutex FLock;
  std::map<std::string, TClock::time_point> FLast;
};

} // namespace qorvan
