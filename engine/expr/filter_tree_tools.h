#pragma once

// Small tools on expression trees that filter preparation, the filter optimiser and the SQL processor
// use when they rearrange conditions: mirroring and swapping comparison operands, exchanging two
// sub-trees, chaining conditions with AND, and whole-tree searches for NOT, fields, constants, text
// searches and aggregates. They keep no state and take no locks; call them on trees the calling thread
// owns. Nothing here raises.

#include "engine/expr/exp_token.h"

#include <memory>
#include <string_view>

namespace qorvan {

// In place: eoGT <-> eoLT and eoGE <-> eoLE; every other operator is left alone.
void MirrorCompareOperator(TExpToken& token);

// Exchanges the left and right operands (parent links stay right); returns the token.
TExpToken& SwapExpTokenOperands(TExpToken& token);

// Mirrors the operator, then swaps the operands, so that the comparison keeps its meaning with the
// former right operand first (5 < a becomes a > 5).
void ReverseCompareExpToken(TExpToken& token);

// Exchanges the places of two sub-trees of one tree: A takes B's operand slot and B takes A's. Both must
// sit in the left or right operand slot of a parent, and neither may lie inside the other; the two may
// not be the two operands of one token. Returns false, changing nothing, when these do not hold.
bool ExchangeExpTokens(TExpToken& a, TExpToken& b);

// Adds a condition to an AND chain: an empty chain becomes the condition; otherwise the chain becomes a
// new etBINARY eoAND token (literal "AND", boolean) with the old chain on the left and the condition on
// the right, so chains nest to the left: ((a AND b) AND c).
void AndExpTokens(std::unique_ptr<TExpToken>& chain, std::unique_ptr<TExpToken> condition);

// Whole-tree tests. Unary, binary and compare tokens are searched through their operands, extended
// predicates and functions through their arguments; nullptr gives false.
// A unary NOT anywhere reachable (the operand of a NOT is not searched further).
bool ExpTokensContainNot(const TExpToken* tree);
// A column (etFIELD, which includes * and the sub-select of an IN).
bool ExpTokensContainField(const TExpToken* tree);
// A column that is not inside an aggregate function (SUM ... STDDEV, LIST).
bool ExpTokensContainNonAggregateField(const TExpToken* tree);
// A constant token.
bool ExpTokensContainConstant(const TExpToken* tree);
// A TEXTSEARCH function.
bool ExpTokensContainTextSearch(const TExpToken* tree);
// An aggregate function (SUM ... STDDEV, LIST); comparisons made by filter preparation are not searched.
bool ExpTokensContainAggregate(const TExpToken* tree);
// A function of the host's (eoCUSTOMFUNC): evaluating the tree may run code outside the engine.
bool ExpTokensContainCustomFunction(const TExpToken* tree);

// True when the text is not empty and ends in a run of unescaped wildcards that holds every unescaped
// wildcard of the text (a text of wildcards only qualifies). A wildcard right after the escape
// character is literal, except that the text's first character never acts as an escape. `escape` 0
// means none.
bool IsPartialMatchPattern(std::string_view text, char wildcard, char escape);

// SUM, RUNSUM, COUNT, MIN, MAX, AVG, STDDEV or LIST.
bool IsAggregateOperator(TExpOperator op);

} // namespace qorvan
