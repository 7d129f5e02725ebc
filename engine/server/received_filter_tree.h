#pragma once

// The filter tree a client sends with its expression-filter request, made safe to evaluate on one of
// the session's cursors. The packed bytes are read under the packed form's bounds; a tree from a peer
// of 4.05 or older is renumbered to the current kinds. Then every token is checked against what the
// evaluator relies on: known kinds, operands where the kind has them, columns that name fields of the
// cursor (their types taken from the cursor, not from the peer), constants whose value fits their type,
// no sub-selects, aggregates or table functions; and the types of every operator are derived again by
// the cursor's verifier, so no size or type the peer claims reaches an operator kernel. A tree that
// fails raises 11308 (bytes) or 10051 (expression); nothing is left behind.
//
// Called on the thread serving the cursor's session.

#include "engine/expr/exp_token.h"

#include <cstdint>
#include <memory>
#include <span>

namespace qorvan {

class TDataCursor;

std::unique_ptr<TExpToken> ReadReceivedFilterTree(std::span<const uint8_t> packed, int64_t peerVersion,
                                                  TDataCursor& cursor);

} // namespace qorvan
