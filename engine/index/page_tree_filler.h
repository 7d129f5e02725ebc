#pragma once

// Filling an empty index from entries that arrive one at a time in ascending key order: the leaves are
// filled left to right, each as full as its page allows (or to nine tenths, for an index that takes
// inserts later), and when the last entry is in, every level above is built once from the first keys
// and entry counts of the level below. No key is searched for and no page splits.
//
// The filler holds the leaf being filled between calls (the tree's "no page between calls" rule is
// suspended until Finish or destruction): nothing else may use the tree or its index while it works.
// Entries must ascend and be distinct under the tree's comparison; the caller sees to both (a unique
// index's duplicates are the caller's to refuse before they come here). A filler destroyed before
// Finish leaves its pages in the file unreachable from any root: the caller throws the index away.
// Raises 8965 for an index that is not empty or a key larger than a page, 9479 past the level limit.

#include "engine/index/page_tree.h"

#include <cstdint>
#include <vector>

namespace qorvan {

class TIndexPageTree::TFiller {
public:
  TFiller(TIndexPageTree& tree, bool leaveRoom);
  TFiller(const TFiller&) = delete;
  TFiller& operator=(const TFiller&) = delete;

  // Puts the next entry after the last one.
  void Add(const uint8_t* key, int32_t recordNumber);
  // Builds the levels above the leaves and makes the top page the index's root. Nothing to do when no
  // entry came. The filler takes no more entries afterwards.
  void Finish();

private:
  // A filled page as its parent names it: first key, page number and leaf entries below it.
  struct TFilledPage {
    std::vector<uint8_t> FirstKey;
    int32_t Number = 0;
    int32_t Count = 0;
  };

  void StartPage(uint8_t type);
  bool Put(const uint8_t* key, int32_t number, int32_t count);
  bool LeafUsedShare() const;
  void Append(uint8_t type, const uint8_t* key, int32_t number, int32_t count);

  TIndexPageTree& FTree;
  bool FLeaveRoom;
  bool FFinished = false;
  // The pages of the level being built, left to right.
  std::vector<TFilledPage> FLevel;
  // The page of the level being built that takes the next entry; a new one is linked in on its right.
  TPageRef FPage;
};

} // namespace qorvan
