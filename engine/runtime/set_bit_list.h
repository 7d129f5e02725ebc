#pragma once

// The numbers of a sparse bitmap's set bits, kept beside it so that stepping through the set costs the
// same however far apart the bits lie: a filtered cursor walks a set of a few matching records among a
// whole table's bits, and looks a few records ahead of its position as it goes.
//
// The list answers as the bitmap's own scans would, and only while the bitmap's change stamp is the one
// it was taken at; after any change it lets the bitmap answer until the bitmap's scans have cost as much
// as taking the list again, so a walk that changes the set between steps pays no more than twice what
// the scans alone cost. A set whose bits lie closer than one word apart on average is always scanned
// (the list would be larger than the bitmap and no faster). Not thread-safe: one owner, as the bitmap.

#include "engine/runtime/data_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorvan {

class TSetBitList {
public:
  // As TDataBitmap::NextBitsSet and PriorBitsSet on `bitmap`.
  bool NextBitsSet(const TDataBitmap& bitmap, int32_t& n, int32_t numBits);
  bool PriorBitsSet(const TDataBitmap& bitmap, int32_t& n, int32_t numBits);

  // True while the list serves `bitmap` (for tests and measurements).
  bool Serves(const TDataBitmap& bitmap) const;

private:
  // Whether the list may answer for `bitmap` now; takes the list when the bitmap's scans have paid for it.
  bool Current(const TDataBitmap& bitmap);
  void Take(const TDataBitmap& bitmap);
  // The position of the first number above n.
  size_t PositionAfter(int32_t n) const;
  // Lets the bitmap answer with `scan`, counting the words it visits towards taking the list.
  template <typename Scan> bool ScanBitmap(Scan scan);

  const TDataBitmap* FBitmap = nullptr;
  uint64_t FStamp = 0;
  bool FTaken = false;
  // The bitmap was found too dense for a list at this stamp.
  bool FDense = false;
  // Words the bitmap's scans visited since its last change while no list served it.
  int64_t FScanned = 0;
  // Questions the bitmap answered since its last change: a set with every bit set answers without
  // visiting words, and is found dense by counting its bits once as many questions were asked as it has
  // words.
  int64_t FAsked = 0;
  std::vector<int32_t> FNumbers;
  size_t FLast = 0;
};

} // namespace qorvan
