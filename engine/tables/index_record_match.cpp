// One ordered pass over an index against its records' keys (index_record_match.h).

#include "engine/tables/index_record_match.h"

#include "engine/index/page_tree_walk.h"

#include <cstring>
#include <memory>

namespace qorvan {

bool TIndexRecordMatch::Matches(int32_t rootPage, int32_t expectedCount, int32_t recordsUsed) {
  // Errors of the pages end the walk and make the answer false, as VerifyIndexPages has it; only the
  // run file's errors pass through.
  bool sound = true;
  std::unique_ptr<TIndexPageTree::TCheckedWalk> walk;
  bool inView = false;
  // Moves to the next entry a descent reaches: an entry in the wrong subtree is found by none, so no
  // record's key may count it as its own.
  const auto advance = [&] {
    try {
      do
        inView = walk->Next();
      while (inView && !walk->Reachable());
    } catch (const EQORVANEngineError&) {
      sound = inView = false;
    }
  };
  try {
    walk =
        std::make_unique<TIndexPageTree::TCheckedWalk>(FTree, rootPage, nullptr, expectedCount, recordsUsed);
  } catch (const EQORVANEngineError&) {
    return false;
  }
  advance();
  // Reachable entries ascend over the whole index, as the keys do: a key below the entry in view has
  // no entry, and one equal to it under the index's order holds only with the same bytes and record.
  FGathered.Sorted([&](const uint8_t* key, int32_t recordNumber) {
    if (!sound)
      return;
    while (inView && FKeys.CompareKeys(walk->Key(), key) < 0)
      advance();
    if (!inView || std::memcmp(walk->Key(), key, FKeys.KeySize()) != 0 ||
        walk->RecordNumber() != recordNumber) {
      sound = false;
      return;
    }
    advance();
  });
  while (sound && inView)
    advance();
  return sound && walk->Sound();
}

} // namespace qorvan
