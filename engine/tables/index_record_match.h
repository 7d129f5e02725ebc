#pragma once

// Matching one index against the keys its table's records make, as table verification asks: the
// index verifies as a tree (VerifyIndexPages), and every record's key is found by a descent of the
// index on an entry of the same bytes that points at the record (IndexKeyExistsForRecord). The keys
// are gathered record by record, put in key order as an index build puts them (through sorted runs in
// a temporary file past its memory budget) and compared with the leaf entries in one checked walk of
// the index: each index is read once, in order, instead of once per record at random.
//
// Ownership: the tree and key description must outlive the match. One thread.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/index_bulk_build.h"

#include <cstddef>
#include <cstdint>

namespace qorvan {

class TIndexRecordMatch {
public:
  // `context` names the table in the errors of the run file; `memoryBytes` is the budget of the
  // gathered keys, as an index build's.
  TIndexRecordMatch(TIndexPageTree& tree, const TIndexKeyDescription& keys, const TErrorContext& context,
                    size_t memoryBytes = kIndexBuildMemoryBytes)
      : FTree(tree), FKeys(keys), FGathered(tree, keys, context, memoryBytes) {}

  uint8_t IndexPos() const { return FKeys.IndexPos(); }
  // Gathers the key (KeySize bytes) of the record at `recordNumber`. Raises the run file's errors.
  void Add(const uint8_t* key, int32_t recordNumber) { FGathered.Add(key, recordNumber); }
  // Whether the subtree at `rootPage` verifies with `expectedCount` and `recordsUsed` and holds every
  // key gathered as said above. A damaged index gives false; the run file's errors raise. Once only.
  bool Matches(int32_t rootPage, int32_t expectedCount, int32_t recordsUsed);

private:
  TIndexPageTree& FTree;
  const TIndexKeyDescription& FKeys;
  TIndexBulkBuild FGathered;
};

} // namespace qorvan
