#pragma once

// Raising (or lowering) the last cost T04_Custo of the live materials by a percentage, deactivated ones
// included: each cost becomes Round(cost * (percentage / 100 + 1), decimals), in one UPDATE inside one
// transaction on the data module's database (Query0), committed with a forced flush. Average costs and
// documents keep their values. UI thread only.

#include <optional>

namespace quendor {

// `numGrupo` limits the change to one group's materials. `decimals` is the configured number of value
// decimals; it is clamped to 0-5 and written into the statement as digits, every other value is bound.
// Any failure rolls back (no cost changes) and raises.
void AumentaValorCusto(double percentual, std::optional<int> numGrupo, int decimals);

} // namespace quendor
