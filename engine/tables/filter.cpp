/*
 * Builds filters over an expression tree or a host callback, each with its own serial.
 */
#include "engine/tables/filter.h"

#include <atomic>

namespace qorvan {

namespace {

// The atomic step gives filters built on different threads different numbers, starting at 1.
uint64_t NextFilterSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

} // namespace

// Owned tokens win over borrowed ones when both are given.
TFilter::TFilter(std::string expression, std::unique_ptr<TExpToken> ownedTokens, TExpToken* borrowedTokens,
                 bool useExisting)
    : FSerial(NextFilterSerial()), FFilterExpr(std::move(expression)), FOwnedTokens(std::move(ownedTokens)),
      FFilterTokens(FOwnedTokens ? FOwnedTokens.get() : borrowedTokens), FUseExistingBitmaps(useExisting) {
}

TFilter::TFilter(TClientData* clientData, pFilterFunction callback, bool useExisting)
    : FSerial(NextFilterSerial()), FClientData(clientData), FCallbackFunction(std::move(callback)),
      FIsCallbackFilter(true), FUseExistingBitmaps(useExisting) {
}

} // namespace qorvan
