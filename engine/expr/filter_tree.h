#pragma once

// BuildFilterExpTokens: turns a verified condition into the filter tree that cursor filters, the SQL
// processor's table filters and join filters run. The new tree differs from the input in three ways:
//  - every field-free sub-expression is computed once and replaced by a constant, converted to the type
//    of the column it is compared with where that keeps its value exactly (a conversion that would clamp
//    the value or cut a fraction or a time of day keeps the constant in its own type, marked
//    InvalidValue, so the comparison passes exactly the rows it passed before folding);
//  - = and <> against a text constant that ends in * (cursor filters) and LIKE / NOT LIKE with a pattern
//    that ends in % and holds no _ become etCOMPARE tokens comparing only the leading PartialLength
//    characters; with the case-insensitive option, text = and <> become case-insensitive etCOMPARE
//    tokens;
//  - comparisons, LIKE, IN and BETWEEN with UPPER or LOWER of a column on one side and the same
//    function on every other side are marked CaseInsensitive.
// The input keeps its shape (only values left by evaluating constants change); the result is the
// caller's. Errors of constant evaluation pass through. One thread at a time.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_token.h"

#include <memory>

namespace qorvan {

// Options of a filter: the SQL processor passes {false, true}; a cursor filter its own settings.
struct TFilterBuildOptions {
  bool CaseInsensitive = false;  // text = and <> ignore case
  bool NoPartialCompare = false; // a trailing * in = and <> is an ordinary character
};

// The filter tree of `token`; nullptr for a token kind a filter cannot hold (etNULL, etTUPLE).
// `clientData`, `fieldCallback` and `localeID` serve the evaluation of constants.
std::unique_ptr<TExpToken> BuildFilterExpTokens(TExpToken& token, TExpObject* clientData,
                                                const pEvaluateFieldCallback& fieldCallback,
                                                uint32_t localeID, TFilterBuildOptions options);

// A filter kept from one execution of a statement to the next takes the new value of its constant
// here instead of being built again. `source` is a comparison of a bare column with a field-free
// expression (a parameter, say) and `tree` what BuildFilterExpTokens made of it, still a plain
// comparison of the column with one constant. The expression is evaluated again and folded against
// the column as the builder does; the value goes into the tree's constant only when the builder would
// give the tree the same form and the same constant kind: the same null flag, loss mark, type,
// subtype and decimals; for = and <> a text that is no partial-match pattern; a text that fits the
// column. Otherwise false, with `tree` unchanged: the caller builds it again. `converted` is a work
// token the caller keeps between calls.
bool RefreshComparisonConstant(TExpToken& tree, TExpToken& source, TExpObject* clientData,
                               const pEvaluateFieldCallback& fieldCallback, uint32_t localeID,
                               TExpToken& converted);

} // namespace qorvan
