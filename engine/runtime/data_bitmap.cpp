#include "engine/runtime/data_bitmap.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace qorvan {
namespace {

constexpr int32_t kWordBits = 32;

// The k-th (1-based) lowest or highest set bit of a word that has at least k set bits.
int LowestSetBit(uint32_t word, int k) {
  while (--k > 0)
    word &= word - 1;
  return std::countr_zero(word);
}

int HighestSetBit(uint32_t word, int k) {
  while (--k > 0)
    word &= ~(1u << (31 - std::countl_zero(word)));
  return 31 - std::countl_zero(word);
}

} // namespace

void TDataBitmap::SetBitCount(int32_t count) {
  if (count < 0)
    throw std::invalid_argument("Bitmap size cannot be negative");
  const int32_t old = FBitCount;
  FEdgeBits = count % kWordBits;
  FAllocatedBits =
      static_cast<int32_t>((static_cast<int64_t>(count) + kWordBits - 1) / kWordBits * kWordBits);
  FNumOfWords = FAllocatedBits / kWordBits;
  if (FBitmap.size() < static_cast<size_t>(FNumOfWords))
    FBitmap.resize(FNumOfWords, 0);
  FBitCount = count;
  if (count < old) {
    const int32_t oldWords = (old + kWordBits - 1) / kWordBits;
    std::fill(FBitmap.begin() + FNumOfWords, FBitmap.begin() + oldWords, 0u);
    MaskEdge();
  }
}

void TDataBitmap::MaskEdge() {
  if (FEdgeBits != 0)
    FBitmap[FNumOfWords - 1] &= (1u << FEdgeBits) - 1;
}

bool TDataBitmap::BitSet(int32_t n) const {
  if (n < 1 || n > FBitCount)
    return false;
  return (FBitmap[(n - 1) / kWordBits] >> ((n - 1) % kWordBits)) & 1u;
}

void TDataBitmap::SetBit(int32_t n) {
  if (n < 1 || n > FBitCount)
    throw std::out_of_range("Bit " + std::to_string(n) + " is outside the bitmap of " +
                            std::to_string(FBitCount) + " bits");
  FBitmap[(n - 1) / kWordBits] |= 1u << ((n - 1) % kWordBits);
}

void TDataBitmap::ClearBit(int32_t n) {
  if (n < 1 || n > FBitCount)
    throw std::out_of_range("Bit " + std::to_string(n) + " is outside the bitmap of " +
                            std::to_string(FBitCount) + " bits");
  FBitmap[(n - 1) / kWordBits] &= ~(1u << ((n - 1) % kWordBits));
}

int32_t TDataBitmap::TotalBitsSet() const {
  int32_t total = 0;
  for (int32_t w = 0; w < FNumOfWords; ++w)
    total += std::popcount(FBitmap[w]);
  return total;
}

bool TDataBitmap::ScanUp(int32_t& n, int32_t numBits, bool wantSet) const {
  if (numBits <= 0)
    return false;
  int32_t count = 0;
  for (int64_t bit = std::max<int64_t>(n, 0) + 1; bit <= FBitCount;) {
    const int32_t w = static_cast<int32_t>((bit - 1) / kWordBits);
    uint32_t word = wantSet ? FBitmap[w] : ~FBitmap[w];
    word &= ~0u << ((bit - 1) % kWordBits);
    const int64_t bitsInWord = std::min<int64_t>(kWordBits, FBitCount - int64_t{w} * kWordBits);
    if (bitsInWord < kWordBits)
      word &= (1u << bitsInWord) - 1;
    const int found = std::popcount(word);
    if (count + found >= numBits) {
      n = w * kWordBits + LowestSetBit(word, numBits - count) + 1;
      return true;
    }
    count += found;
    bit = int64_t{w + 1} * kWordBits + 1;
  }
  return false;
}

bool TDataBitmap::ScanDown(int32_t& n, int32_t numBits, bool wantSet) const {
  if (numBits <= 0)
    return false;
  int32_t count = 0;
  for (int64_t bit = std::min<int64_t>(int64_t{n} - 1, FBitCount); bit >= 1;) {
    const int32_t w = static_cast<int32_t>((bit - 1) / kWordBits);
    const int position = static_cast<int>((bit - 1) % kWordBits);
    uint32_t word = wantSet ? FBitmap[w] : ~FBitmap[w];
    if (position < kWordBits - 1)
      word &= (1u << (position + 1)) - 1;
    const int found = std::popcount(word);
    if (count + found >= numBits) {
      n = w * kWordBits + HighestSetBit(word, numBits - count) + 1;
      return true;
    }
    count += found;
    bit = int64_t{w} * kWordBits;
  }
  return false;
}

bool TDataBitmap::PriorBitsSet(int32_t& n, int32_t numBits) const {
  return ScanDown(n, numBits, true);
}
bool TDataBitmap::NextBitsSet(int32_t& n, int32_t numBits) const {
  return ScanUp(n, numBits, true);
}
bool TDataBitmap::NextBitsClear(int32_t& n, int32_t numBits) const {
  return ScanUp(n, numBits, false);
}

void TDataBitmap::CheckSameCount(const TDataBitmap& source) const {
  if (source.FBitCount != FBitCount)
    throw std::invalid_argument("Bitmaps of " + std::to_string(FBitCount) + " and " +
                                std::to_string(source.FBitCount) + " bits cannot be combined");
}

void TDataBitmap::AndBits(const TDataBitmap& source) {
  CheckSameCount(source);
  for (int32_t w = 0; w < FNumOfWords; ++w)
    FBitmap[w] &= source.FBitmap[w];
}

void TDataBitmap::OrBits(const TDataBitmap& source) {
  CheckSameCount(source);
  for (int32_t w = 0; w < FNumOfWords; ++w)
    FBitmap[w] |= source.FBitmap[w];
}

void TDataBitmap::XorBits(const TDataBitmap& source) {
  CheckSameCount(source);
  for (int32_t w = 0; w < FNumOfWords; ++w)
    FBitmap[w] ^= source.FBitmap[w];
}

void TDataBitmap::NotBits() {
  for (int32_t w = 0; w < FNumOfWords; ++w)
    FBitmap[w] = ~FBitmap[w];
  MaskEdge();
}

void TDataBitmap::SetBits() {
  std::fill(FBitmap.begin(), FBitmap.begin() + FNumOfWords, ~0u);
  MaskEdge();
}

void TDataBitmap::ClearBits() {
  std::fill(FBitmap.begin(), FBitmap.end(), 0u);
}

void TDataBitmap::Assign(const TDataBitmap& source) {
  if (&source == this)
    return;
  SetBitCount(source.FBitCount);
  std::copy(source.FBitmap.begin(), source.FBitmap.begin() + FNumOfWords, FBitmap.begin());
}

} // namespace qorvan
