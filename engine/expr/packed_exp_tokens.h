#pragma once

// The packed form of an expression tree, as it crosses the remote protocol (a cursor's filter tree in
// the expression-filter request).
//
// Packed tree: the records of all tokens in pre-order (a token, its left subtree, its right subtree,
// then each argument subtree in order), no header, count or trailer. One record is 19 items, each a
// 4-byte little-endian length n and n bytes:
//   literal (n) | kind 1 | operator 1 | optimise level 1 | field name (n) | field number 2 |
//   data size 4 | value (data size) | is null 1 | partial length 4 | case-insensitive 1 |
//   descending 1 | data type 1 | subtype 1 | decimals 1 | left marker 4 | right marker 4 |
//   argument count 4 | arguments marker 4
// A writer stores in each marker the offset of that operand's record from the start of the tree (0:
// no such operand); readers take a marker only as a presence flag. Peers of engine version 4.05 and
// older number the token kinds differently (old: field 4, constant 5, tuple 6, function 10, extended
// binary 12); nothing else differs.
//
// The reader trusts nothing: every fixed item must have its width, every item must lie within the
// bytes given, the tree's depth and token count and each token's field number are capped. Bytes that
// break a rule raise the limits' error code with no tree left behind.
//
// Plain functions on trees the calling thread owns.

#include "engine/expr/exp_token.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qorvan {

namespace packed_tree {
// Bytes of a record besides its literal, field name and value: 19 lengths and 35 bytes of fixed items.
inline constexpr size_t kFixedRecordSize = 111;
// Peers up to this version use the old numbering of token kinds.
inline constexpr int64_t kLastOldNumberingVersion = 40500;
} // namespace packed_tree

struct TPackedTreeLimits {
  int32_t MaxTokens = 16384;
  int32_t MaxDepth = 256;
  // The largest field number a column token may carry (a table has at most 1,024 fields).
  uint16_t MaxFieldNumber = 1024;
  // Raised for bytes that do not make a tree.
  uint16_t ErrorCode = 11308;
};

// Whether a peer of that engine version speaks the old numbering of token kinds.
inline bool UsesOldTokenNumbering(int64_t peerVersion) {
  return peerVersion <= packed_tree::kLastOldNumberingVersion;
}

// The size of one token's own record.
size_t PackedRecordSize(const TExpToken& token);

// The packed bytes of a whole tree (empty for nullptr), in the old numbering when `oldNumbering`; the
// tree is not changed. Every argument entry must be present (an empty entry raises 11308).
std::vector<uint8_t> PackExpTokens(const TExpToken* tree, bool oldNumbering = false);

// Builds a new tree from the bytes starting at offset 0 into `tree` and returns the bytes read; empty
// bytes give 0 and leave `tree` alone. The kinds are taken as they stand (see UpgradeExpTokenTypes).
size_t UnpackExpTokens(std::span<const uint8_t> bytes, std::unique_ptr<TExpToken>& tree,
                       const TPackedTreeLimits& limits = {});

// Renumber every token of a tree in place from the current to the old numbering of kinds, or back.
// Upgrading maps old 4, 5, 6, 10 and 12 to 5, 6, 7, 8 and 4; other values stay. nullptr is left alone.
void DowngradeExpTokenTypes(TExpToken* tree);
void UpgradeExpTokenTypes(TExpToken* tree);

} // namespace qorvan
