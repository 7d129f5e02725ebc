#include "engine/index/index_navigator.h"

#include "engine/index/page_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorvan {

TIndexNavigator::TIndexNavigator(TIndexPageFile& file)
    : FFile(&file), FCurrent(file.PageBufferSize()), FWork(file.PageBufferSize()) {
}

void TIndexNavigator::SelectIndex(uint8_t indexPos, const TPageKeyAttributes& key,
                                  const TIndexKeyDescription& keys) {
  FIndexPos = indexPos;
  FKey = key;
  FKeys = &keys;
  FRangeInEffect = false;
  ZeroRangeKeys();
  MakeEmpty();
}

void TIndexNavigator::SetFilter(const TDataBitmap* bitmap, int32_t filterRecordCount) {
  // A rank says where an unread position is only while no filter hides keys.
  if (bitmap)
    ReadPosition();
  FFilterBitmap = bitmap;
  FFilterRecordCount = bitmap ? filterRecordCount : 0;
}

const uint8_t* TIndexNavigator::GetCurrentKey() {
  ReadPosition();
  if (FCurrent.Detached)
    return FCurrent.Key.data();
  const TPage& page = FCurrent.Page;
  if (FCurrent.Pos < 1 || FCurrent.Pos > page.NumberOfKeys() || !page.IsLeaf())
    return nullptr;
  return page.GetKey(FCurrent.Pos);
}

int32_t TIndexNavigator::CurrentEntryRecordNumber() {
  if (FCurrent.Detached)
    return FCurrent.Record;
  return GetCurrentKey() ? FCurrent.Page.GetRecordNumber(FCurrent.Pos) : 0;
}

void TIndexNavigator::DetachAt(TLeaf& leaf, int32_t pageNumber, const uint8_t* key, int32_t record, int pos,
                               int32_t seq) {
  leaf.Page.Initialize(FKey);
  leaf.Page.SetNumber(pageNumber);
  std::memcpy(leaf.Key.data(), key, FKey.KeySize);
  leaf.Record = record;
  leaf.Detached = true;
  leaf.Unread = false;
  leaf.Stamp = 0;
  leaf.Pos = pos;
  leaf.Seq = seq;
  leaf.Hops = 0;
}

void TIndexNavigator::MakeEmpty() {
  FCurrent.Detached = false;
  FCurrent.Unread = false;
  FCurrent.Stamp = 0;
  FCurrent.Page.Initialize(FKey);
  FCurrent.Pos = 0;
  FCurrent.Seq = 0;
  FBeginSequenceNumber = 0;
  FEndSequenceNumber = 0;
  FFilterRecordCount = 0;
  FBOF = true;
  FEOF = true;
}

int32_t TIndexNavigator::RecordCount() const {
  if (FFilterBitmap)
    return FFilterRecordCount;
  if (FBeginSequenceNumber <= 0 || FEndSequenceNumber <= 0)
    return 0;
  return std::max(0, FEndSequenceNumber - FBeginSequenceNumber + 1);
}

int32_t TIndexNavigator::RecordNumber() const {
  if (RecordCount() == 0 || FCurrent.Seq <= 0)
    return 0;
  return FCurrent.Seq - FBeginSequenceNumber + 1;
}

// ---- Pages and steps ----

uint64_t TIndexNavigator::CopyPage(int32_t number, TPage& into) {
  {
    TPageRef page(*FFile, FFile->GetPage(FIndexPos, number));
    // A damaged link can lead into another index's page, cached with that index's key size.
    if (page->KeySize() != FKey.KeySize)
      FFile->BufferCorruptError();
    into.Copy(*page);
  }
  return FFile->ContentStamp();
}

bool TIndexNavigator::StepNext(TLeaf& leaf) {
  if (leaf.Pos < leaf.Page.NumberOfKeys()) {
    ++leaf.Pos;
    ++leaf.Seq;
    return true;
  }
  const int32_t right = leaf.Page.RightNumber();
  if (right == 0)
    return false;
  leaf.Hops = std::max(leaf.Hops, 0) + 1;
  if (leaf.Hops >= FFile->GetNextEndingPage())
    FFile->BufferCorruptError(); // the chain of leaves loops
  leaf.Stamp = 0;
  leaf.Stamp = CopyPage(right, leaf.Page);
  if (leaf.Page.NumberOfKeys() == 0 || !leaf.Page.IsLeaf())
    FFile->BufferCorruptError();
  leaf.Pos = 1;
  ++leaf.Seq;
  return true;
}

bool TIndexNavigator::StepPrior(TLeaf& leaf) {
  if (leaf.Pos > 1) {
    leaf.Pos = std::min<int>(leaf.Pos, leaf.Page.NumberOfKeys() + 1) - 1;
    --leaf.Seq;
    return true;
  }
  const int32_t left = leaf.Page.LeftNumber();
  if (left == 0)
    return false;
  leaf.Hops = std::min(leaf.Hops, 0) - 1;
  if (-leaf.Hops >= FFile->GetNextEndingPage())
    FFile->BufferCorruptError(); // the chain of leaves loops
  leaf.Stamp = 0;
  leaf.Stamp = CopyPage(left, leaf.Page);
  if (leaf.Page.NumberOfKeys() == 0 || !leaf.Page.IsLeaf())
    FFile->BufferCorruptError();
  leaf.Pos = leaf.Page.NumberOfKeys();
  --leaf.Seq;
  return true;
}

bool TIndexNavigator::AboveBegin(const uint8_t* key) const {
  return !FRangeInEffect || Compare(key, FBeginBuffer.data()) >= 0;
}

bool TIndexNavigator::BelowEnd(const uint8_t* key) const {
  return !FRangeInEffect || Compare(key, FEndBuffer.data()) <= 0;
}

bool TIndexNavigator::PassesRecord(int32_t record) const {
  if (!FFilterBitmap)
    return true;
  return record >= 1 && record <= FFilterBitmap->GetBitCount() && FFilterBitmap->BitSet(record);
}

bool TIndexNavigator::Visible(const TLeaf& leaf) const {
  if (leaf.Pos < 1 || leaf.Pos > leaf.Page.NumberOfKeys())
    return false;
  const uint8_t* key = leaf.Page.GetKey(leaf.Pos);
  return AboveBegin(key) && BelowEnd(key) && Passes(leaf);
}

bool TIndexNavigator::NextVisible(TLeaf& leaf) {
  while (StepNext(leaf)) {
    const uint8_t* key = leaf.Page.GetKey(leaf.Pos);
    if (!BelowEnd(key))
      return false;
    if (AboveBegin(key) && Passes(leaf))
      return true;
  }
  return false;
}

bool TIndexNavigator::PriorVisible(TLeaf& leaf) {
  while (StepPrior(leaf)) {
    const uint8_t* key = leaf.Page.GetKey(leaf.Pos);
    if (!AboveBegin(key))
      return false;
    if (BelowEnd(key) && Passes(leaf))
      return true;
  }
  return false;
}

void TIndexNavigator::Take(bool eof) {
  std::swap(FCurrent, FWork);
  FWork.Unread = false;
  FBOF = false;
  FEOF = eof;
}

// ---- First, last and moves ----

bool TIndexNavigator::FindFirst() {
  if (FRangeInEffect) {
    bool pastLast = false;
    if (!DescendToKeyOrLast(FBeginBuffer.data(), FWork, pastLast))
      return false;
    if (pastLast)
      return NextVisible(FWork);
  } else if (!DescendToEdge(false, FWork)) {
    return false;
  }
  return Visible(FWork) || NextVisible(FWork);
}

bool TIndexNavigator::FindLast() {
  if (FRangeInEffect) {
    bool found = false;
    if (!DescendToKey(FEndBuffer.data(), FWork, found))
      return false;
    if (!found && !StepPrior(FWork))
      return false;
  } else if (!DescendToEdge(true, FWork)) {
    return false;
  }
  return Visible(FWork) || PriorVisible(FWork);
}

bool TIndexNavigator::FirstInHeldLeaf() {
  // Without a range the first visible entry is the first one of the leftmost leaf that passes. Held
  // unchanged (a reread of what was just positioned on), that leaf answers without a descent.
  TLeaf& leaf = FCurrent;
  if (FRangeInEffect || leaf.Unread || !HeldLeafUnchanged())
    return false;
  const TPage& page = leaf.Page;
  const int keys = page.NumberOfKeys();
  if (!page.IsLeaf() || page.LeftNumber() != 0 || leaf.Pos < 1 || leaf.Pos > keys)
    return false;
  for (int pos = 1; pos <= keys; ++pos) {
    if (!PassesRecord(page.GetRecordNumber(pos)))
      continue;
    leaf.Seq += pos - leaf.Pos;
    leaf.Pos = pos;
    leaf.Hops = 0;
    FBOF = false;
    FEOF = false;
    return true;
  }
  return false;
}

bool TIndexNavigator::StayAtDetachedEdge(bool forward) {
  if (!DetachedRankHolds() || FCurrent.Seq != (forward ? FEndSequenceNumber : FBeginSequenceNumber))
    return false;
  FCurrent.Hops = 0;
  FBOF = !forward;
  FEOF = forward;
  return true;
}

void TIndexNavigator::First() {
  if (RecordCount() == 0)
    return MakeEmpty();
  if (FirstInHeldLeaf())
    return;
  // A detached entry of the first rank, in an unchanged file, is the first entry.
  if (DetachedRankHolds() && FCurrent.Seq == FBeginSequenceNumber) {
    FCurrent.Hops = 0;
    FBOF = false;
    FEOF = false;
    return;
  }
  if (!FindFirst())
    return MakeEmpty();
  Take(false);
}

void TIndexNavigator::Last() {
  if (RecordCount() == 0 || !FindLast())
    return MakeEmpty();
  Take(false);
}

void TIndexNavigator::Resync() {
  if (!GetCurrentKey())
    return;
  if (!FreshLeaf(FWork))
    return MakeEmpty();
  std::swap(FCurrent, FWork);
}

bool TIndexNavigator::FreshLeaf(TLeaf& into) {
  std::array<uint8_t, kMaxIndexKeySize> saved;
  std::memcpy(saved.data(), GetCurrentKey(), FKey.KeySize);
  const int32_t record = CurrentEntryRecordNumber();
  into.Stamp = 0;
  into.Stamp = CopyPage(FCurrent.Page.Number(), into.Page);
  into.Detached = false;
  into.Unread = false;
  const TPage& page = into.Page;
  if (page.IsLeaf() && FCurrent.Pos <= page.NumberOfKeys() &&
      std::memcmp(page.GetKey(FCurrent.Pos), saved.data(), FKey.KeySize) == 0 &&
      page.GetRecordNumber(FCurrent.Pos) == record) {
    into.Pos = FCurrent.Pos;
    into.Seq = FCurrent.Seq;
    into.Hops = FCurrent.Hops;
    return true;
  }
  // The page changed under the cursor: find the key again (or the one that took its place).
  bool pastLast = false;
  return DescendToKeyOrLast(saved.data(), into, pastLast);
}

bool TIndexNavigator::MoveInHeldLeaf(int32_t n) {
  const TLeaf& leaf = FCurrent;
  if (!HeldLeafUnchanged())
    return false;
  const TPage& page = leaf.Page;
  const int keys = page.NumberOfKeys();
  const bool forward = n > 0;
  int pos = leaf.Pos;
  int32_t seq = leaf.Seq;
  // The same walk as NextVisible/PriorVisible, given up where it would leave the leaf or meet the
  // range's far edge: MoveBy's own steps then take over from the unmoved position.
  for (int64_t left = forward ? int64_t(n) : -int64_t(n); left > 0;) {
    if (forward ? pos >= keys : pos <= 1)
      return StopAtHeldEdge(forward, pos, seq);
    pos += forward ? 1 : -1;
    seq += forward ? 1 : -1;
    const uint8_t* key = page.GetKey(pos);
    if (forward ? !BelowEnd(key) : !AboveBegin(key))
      return false;
    if ((forward ? AboveBegin(key) : BelowEnd(key)) && PassesRecord(page.GetRecordNumber(pos)))
      --left;
  }
  FCurrent.Pos = pos;
  FCurrent.Seq = seq;
  FBOF = false;
  FEOF = false;
  return true;
}

bool TIndexNavigator::StopAtHeldEdge(bool forward, int pos, int32_t seq) {
  // The held leaf is the index's last (first) one: no leaf lies beyond it, so the walk met the edge
  // and stays where it reached, as MoveBy's own steps do. A position the cursor may not see leaves it
  // to those steps, which go back to a visible one.
  const TPage& page = FCurrent.Page;
  if ((forward ? page.RightNumber() : page.LeftNumber()) != 0 || pos < 1 || pos > page.NumberOfKeys())
    return false;
  const uint8_t* key = page.GetKey(pos);
  if (!AboveBegin(key) || !BelowEnd(key) || !PassesRecord(page.GetRecordNumber(pos)))
    return false;
  FCurrent.Pos = pos;
  FCurrent.Seq = seq;
  FBOF = !forward;
  FEOF = forward;
  return true;
}

void TIndexNavigator::MoveBy(int32_t n) {
  if (n == 0 || IsEmpty() || !GetCurrentKey())
    return;
  if (MoveInHeldLeaf(n) || StayAtDetachedEdge(n > 0))
    return;
  // The steps run on the fresh copy itself: the position moves to it only once they are done, so an
  // error on the way (a damaged leaf chain) leaves the position where it was.
  if (!FreshLeaf(FWork))
    return MakeEmpty();
  const bool forward = n > 0;
  for (int64_t left = forward ? int64_t(n) : -int64_t(n); left > 0; --left) {
    const bool moved = forward ? NextVisible(FWork) : PriorVisible(FWork);
    if (moved)
      continue;
    // At the edge: stay on the last visible key reached, or go back to one when this one is not.
    const bool back = Visible(FWork) || (forward ? PriorVisible(FWork) : NextVisible(FWork));
    if (!back)
      return MakeEmpty();
    std::swap(FCurrent, FWork);
    FBOF = !forward;
    FEOF = forward;
    return;
  }
  Take(false);
}

} // namespace qorvan
