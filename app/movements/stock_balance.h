#pragma once

// The one statement by which a stock document moves a material's balance: an increment UPDATE of
// T04_EstqAtual, never a computed value written back, run inside the document's transaction.

#include "app/core/prepared_statements.h"
#include "engine/components/query.h"

#include <optional>

namespace quendor {

// Adds `sign` × `qtd` (sign +1 or -1) to the balance of material `material` on the writer's prepared
// statement of that text, standing in for `role`; with `cost` the same statement also makes it the
// material's cost (T04_Custo). No such material changes nothing. Engine failures reach the caller.
void ChangeBalance(TPreparedStatements& statements, qorvan::TQORVANQuery& role, int sign, int material,
                   double qtd, std::optional<double> cost = std::nullopt);

} // namespace quendor
