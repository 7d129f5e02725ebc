#include "engine/tables/filter.h"

namespace qorvan {

TFilter::TFilter(std::string expression, std::unique_ptr<TExpToken> ownedTokens, TExpToken* borrowedTokens,
                 bool useExisting)
    : FFilterExpr(std::move(expression)), FOwnedTokens(std::move(ownedTokens)),
      FFilterTokens(FOwnedTokens ? FOwnedTokens.get() : borrowedTokens), FUseExistingBitmaps(useExisting) {
}

TFilter::TFilter(TClientData* clientData, pFilterFunction callback, bool useExisting)
    : FClientData(clientData), FCallbackFunction(std::move(callback)), FIsCallbackFilter(true),
      FUseExistingBitmaps(useExisting) {
}

} // namespace qorvan
