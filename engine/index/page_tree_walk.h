#pragma once

// Walking the leaf entries of a subtree in order while the subtree is checked. Every check of
// VerifyIndexPages is made as the walk reaches a page (a leaf's before any of its entries is given
// out, an internal page's entry count once its last child is done), so a walk to the end verifies the
// subtree exactly as VerifyIndexPages does, and the entries it gave out are the tree's as a reader of
// the leaves sees them. Table verification matches them against the keys its records make: one pass
// over each index instead of one descent per record.
//
// The walk holds the pages of its path between calls (the tree's "no page between calls" rule is
// suspended until the walk is destroyed): nothing may change the tree meanwhile. A failed check ends
// the walk without raising; a page the file cannot give raises as GetPage does (8965 or the file's
// errors), after which the walk is of no further use.

#include "engine/index/page_tree.h"

#include <cstdint>
#include <set>
#include <vector>

namespace qorvan {

class TIndexPageTree::TCheckedWalk {
public:
  // Walks the subtree at `pageNumber` under the arguments of VerifyIndexPages.
  TCheckedWalk(TIndexPageTree& tree, int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount,
               int32_t recordsUsed);
  TCheckedWalk(const TCheckedWalk&) = delete;
  TCheckedWalk& operator=(const TCheckedWalk&) = delete;

  // Moves to the next leaf entry; false once the walk is over, at its end or at a failed check.
  bool Next();
  // The leaf entry in view (after a Next that gave true).
  const uint8_t* Key() const { return FPath.back().Page->GetKey(FPath.back().Position); }
  int32_t RecordNumber() const { return FPath.back().Page->GetRecordNumber(FPath.back().Position); }
  // Whether a descent for the entry in view ends on it (as IndexKeyExistsForRecord descends): it lies
  // below the next key of every page above it. A key that sits in the wrong subtree of pages that
  // pass every check is passed over by descents.
  bool Reachable() const { return FPath.back().Position <= FPath.back().Reachable; }
  // Whether every page reached so far passed its checks; after the end, whether the subtree verifies.
  bool Sound() const { return FSound; }

private:
  // A page of the path: the leaf entry in view or the child being walked (0 before the first).
  struct TFrame {
    TPageRef Page;
    int Position = 0;
    int32_t ExpectedCount = 0;
    // The lowest next key of the pages above (null: none), and on a leaf the entries below it.
    const uint8_t* Bound = nullptr;
    int Reachable = 0;
  };

  // Reads and checks a page and puts it on the path; false when a check fails.
  bool Enter(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount, const uint8_t* bound);
  bool Fail() {
    FSound = false;
    FPath.clear();
    return false;
  }

  TIndexPageTree& FTree;
  int32_t FRecordsUsed;
  std::vector<TFrame> FPath;
  std::set<int32_t> FSeen;
  int FLeafDepth = 0;
  bool FSound = true;
};

} // namespace qorvan
