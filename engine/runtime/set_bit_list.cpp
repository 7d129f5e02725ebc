#include "engine/runtime/set_bit_list.h"

#include <algorithm>

namespace qorvan {
namespace {

constexpr int64_t kWordBits = 32;

} // namespace

bool TSetBitList::Serves(const TDataBitmap& bitmap) const {
  return FTaken && FBitmap == &bitmap && FStamp == bitmap.ChangeStamp();
}

bool TSetBitList::Current(const TDataBitmap& bitmap) {
  if (Serves(bitmap))
    return true;
  if (FBitmap != &bitmap || FStamp != bitmap.ChangeStamp()) {
    FBitmap = &bitmap;
    FStamp = bitmap.ChangeStamp();
    FTaken = FDense = false;
    FScanned = FAsked = 0;
    FNumbers.clear();
    return false;
  }
  // Taking the list visits every word once, as one whole scan of the set does.
  if (FDense || (FScanned < bitmap.NumOfWords() && FAsked < bitmap.NumOfWords()))
    return false;
  Take(bitmap);
  return FTaken;
}

void TSetBitList::Take(const TDataBitmap& bitmap) {
  const int32_t count = bitmap.TotalBitsSet();
  if (count == bitmap.GetBitCount() || int64_t{count} * kWordBits > bitmap.GetBitCount()) {
    FDense = true;
    return;
  }
  FNumbers.clear();
  FNumbers.reserve(static_cast<size_t>(count));
  bitmap.AppendSetBits(FNumbers);
  FLast = 0;
  FTaken = true;
}

size_t TSetBitList::PositionAfter(int32_t n) const {
  // A walk asks about the number it found last or one or two around it: its step asks about the record
  // it stands on after a look-ahead answered two further, and the look-ahead about one past that step.
  const size_t from = FLast < 2 ? 0 : FLast - 2;
  for (size_t at = from; at <= FLast + 2 && at < FNumbers.size(); ++at)
    if (FNumbers[at] == n)
      return at + 1;
  return static_cast<size_t>(std::upper_bound(FNumbers.begin(), FNumbers.end(), n) - FNumbers.begin());
}

template <typename Scan> bool TSetBitList::ScanBitmap(Scan scan) {
  if (FDense)
    return scan();
  ++FAsked;
  const int64_t before = TDataBitmap::WordsVisited();
  const bool found = scan();
  FScanned += TDataBitmap::WordsVisited() - before;
  return found;
}

bool TSetBitList::NextBitsSet(const TDataBitmap& bitmap, int32_t& n, int32_t numBits) {
  if (!Current(bitmap))
    return ScanBitmap([&] { return bitmap.NextBitsSet(n, numBits); });
  if (numBits <= 0)
    return false;
  const size_t at = PositionAfter(n) + static_cast<size_t>(numBits) - 1;
  if (at >= FNumbers.size())
    return false;
  FLast = at;
  n = FNumbers[at];
  return true;
}

bool TSetBitList::PriorBitsSet(const TDataBitmap& bitmap, int32_t& n, int32_t numBits) {
  if (!Current(bitmap))
    return ScanBitmap([&] { return bitmap.PriorBitsSet(n, numBits); });
  if (numBits <= 0)
    return false;
  const size_t below =
      static_cast<size_t>(std::lower_bound(FNumbers.begin(), FNumbers.end(), n) - FNumbers.begin());
  if (below < static_cast<size_t>(numBits))
    return false;
  FLast = below - static_cast<size_t>(numBits);
  n = FNumbers[FLast];
  return true;
}

} // namespace qorvan
