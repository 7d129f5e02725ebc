#pragma once

// Small helpers the join builder, the join filters and the join ordering share.

#include "engine/expr/exp_token.h"
#include "engine/sql/query_types.h"

#include <string>

namespace qorvan {

// =, <>, >, <, >= and <=: the comparisons a join condition is made of.
bool IsJoinComparison(TExpOperator op);

// Field tokens of a cursor filter read their column from the record the cursor hands them; the
// cursor supplies its own record source.
void DetachFieldSources(TExpToken& token);

// The join kind as the plan names it: "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"; other kinds
// have no name.
std::string JoinTypeName(TJoinType joinType);

} // namespace qorvan
