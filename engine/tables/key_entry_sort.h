#pragma once

// Putting a batch of index entries in key order before they go into an index leaf by leaf.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"

#include <cstddef>
#include <vector>

namespace qorvan {

// Puts `entries` in the order of `keys`; entries of equal keys keep their order.
void SortKeyEntries(std::vector<TIndexPageTree::TKeyEntry>& entries, const TIndexKeyDescription& keys);

// Puts `entries`, whose keys of `keySize` bytes order as their bytes, in that order; entries of equal
// keys keep their order.
void SortBytewiseKeyEntries(std::vector<TIndexPageTree::TKeyEntry>& entries, size_t keySize);

} // namespace qorvan
