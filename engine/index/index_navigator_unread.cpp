// Positions known by rank alone: a range change without filters lands on the range's first or last
// key, or stays on its entry, without reading a page; the entry is looked up when asked for.

#include "engine/index/index_navigator.h"

#include <utility>

namespace qorvan {

void TIndexNavigator::MakeUnread(int32_t seq) {
  FCurrent.Unread = true;
  FCurrent.Detached = false;
  FCurrent.Stamp = 0;
  FCurrent.Page.Initialize(FKey);
  FCurrent.Pos = 0;
  FCurrent.Seq = seq;
  FCurrent.Hops = 0;
}

bool TIndexNavigator::DeferToRangeEdge(bool last) {
  // Without filters every key of the range is visible, so its first and last keys are the ranks the
  // range's sequence numbers hold; without key statistics there are no ranks.
  if (FFilterBitmap || FKey.NoKeyStatistics || RecordCount() == 0)
    return false;
  MakeUnread(last ? FEndSequenceNumber : FBeginSequenceNumber);
  FBOF = false;
  FEOF = false;
  return true;
}

// SetToKey brings back a begin flag by a move back and forth, then an end flag the same way: a move
// back stops (BOF) only on the range's first key, a move forward (EOF) only on its last, and the
// second move clears the first one's flag.
void TIndexNavigator::RestoreFlagsUnread(bool wasBOF, bool wasEOF) {
  FBOF = wasBOF && !wasEOF && FCurrent.Seq == FBeginSequenceNumber;
  FEOF = wasEOF && FCurrent.Seq == FEndSequenceNumber;
}

bool TIndexNavigator::RepositionUnread(bool& found) {
  found = false;
  if (!FCurrent.Unread || FFilterBitmap)
    return false;
  const bool wasBOF = FBOF;
  const bool wasEOF = FEOF;
  if (RecordCount() == 0) {
    MakeEmpty();
    return false;
  }
  const int32_t seq = FCurrent.Seq;
  bool above = false;
  if (seq < FBeginSequenceNumber) {
    MakeUnread(FBeginSequenceNumber);
    above = true;
  } else if (seq > FEndSequenceNumber) {
    MakeUnread(FEndSequenceNumber);
  } else {
    // The entry lies inside the range: SetToKey would find it where it is.
    found = true;
  }
  RestoreFlagsUnread(wasBOF, wasEOF);
  return above;
}

void TIndexNavigator::ReadUnreadPosition() {
  FCurrent.Unread = false;
  const bool bof = FBOF;
  const bool eof = FEOF;
  if (!DescendToRank(FCurrent.Seq, FWork))
    return MakeEmpty();
  if (!Visible(FWork)) {
    // Another writer's change since moved the rank out of the range: its nearer edge.
    const bool below =
        FWork.Pos >= 1 && FWork.Pos <= FWork.Page.NumberOfKeys() && !AboveBegin(FWork.Page.GetKey(FWork.Pos));
    if (!(below ? FindFirst() : FindLast()))
      return MakeEmpty();
  }
  std::swap(FCurrent, FWork);
  FWork.Unread = false;
  FBOF = bof;
  FEOF = eof;
}

} // namespace qorvan
