#pragma once

// Constant folding: a field-free sub-expression is computed once and replaced by a constant token in
// the data type of its partner (the operand it will be compared with, as a rule a column), so a filter
// compares a column's stored values with a value of the column's own type, through an index where
// there is one. Texts are never converted. A value that does not fit the partner's type is clamped and
// the constant carries InvalidValue.
//
// The caller owns the token returned. One thread at a time per tree. Errors of the evaluation pass
// through; the conversion itself never raises.

#include "engine/expr/constant_conversion.h"
#include "engine/expr/evaluator.h"
#include "engine/expr/exp_token.h"

#include <memory>

namespace qorvan {

// Evaluates `expToken` (through EvaluateExpTokens, with the given record, client data, field callback
// and locale; the tree keeps the values the evaluation leaves in it) into a new etCONST token and
// converts it to the partner's type with ConvertConstantExpToken. `loss`, when given, receives what the
// conversion did to the value.
std::unique_ptr<TExpToken> EvaluateConstantExpToken(const TExpToken& partner, TExpToken& expToken,
                                                    const uint8_t* recordData, TExpObject* clientData,
                                                    const pEvaluateFieldCallback& fieldCallback,
                                                    uint32_t localeID, TConstantLoss* loss = nullptr);
// The same evaluation and conversion into the value of `constant` (its value, null flag, type, size and
// decimals; the rest of the token is left alone), whose buffer is reused: for a constant evaluated again
// and again, as a join's parameters are for each outer row.
void EvaluateConstantValue(const TExpToken& partner, TExpToken& expToken, const uint8_t* recordData,
                           TExpObject* clientData, const pEvaluateFieldCallback& fieldCallback,
                           uint32_t localeID, TExpToken& constant, TConstantLoss* loss = nullptr);

// As the two above, except that a value converting to the partner's type would change keeps its own
// type and is marked InvalidValue: a comparison with the partner then passes exactly the rows the
// comparison with the value itself would. For values taken again for every outer row (joins, IN
// sub-selects, a kept filter's new constant) and for folding against a column.
std::unique_ptr<TExpToken> EvaluateExactConstantExpToken(const TExpToken& partner, TExpToken& expToken,
                                                         const uint8_t* recordData, TExpObject* clientData,
                                                         const pEvaluateFieldCallback& fieldCallback,
                                                         uint32_t localeID);
void EvaluateExactConstantValue(const TExpToken& partner, TExpToken& expToken, const uint8_t* recordData,
                                TExpObject* clientData, const pEvaluateFieldCallback& fieldCallback,
                                uint32_t localeID, TExpToken& constant);

// Gives a constant token the partner's data type, subtype, size and decimals, converting its value with
// ConvertConstantValue; a NULL constant only takes the type. A text constant, or one that already has
// the partner's type, is left as it is. Sets InvalidValue when the value was clamped.
void ConvertConstantExpToken(const TExpToken& partner, TExpToken& constant, TConstantLoss* loss = nullptr);

} // namespace qorvan
