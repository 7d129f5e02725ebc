#include "engine/runtime/data_bitmap.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace qorvan {
namespace {

constexpr int32_t kWordBits = 32;

thread_local int64_t wordsVisited = 0;

void Visit(int64_t words) {
  if (words > 0)
    wordsVisited += words;
}

// The k-th (1-based) lowest or highest set bit of a word that has at least k set bits.
int LowestSetBit(uint32_t word, int k) {
  while (--k > 0)
    word &= word - 1;
  return std::countr_zero(word);
}

// The set bits of words[0..count). Without the POPCNT instruction in the baseline target, a plain
// count is a library call per word; a large set (every live record of a table) is counted often. The
// loop is compiled once for the baseline and once, inlined, where POPCNT may be used.
[[gnu::always_inline]] inline int32_t CountSetBitsLoop(const uint32_t* words, int32_t count) {
  int32_t total = 0;
  for (int32_t i = 0; i < count; ++i)
    total += std::popcount(words[i]);
  return total;
}

#if defined(__x86_64__)
__attribute__((target("popcnt"))) int32_t CountSetBitsWithPopcnt(const uint32_t* words, int32_t count) {
  return CountSetBitsLoop(words, count);
}

bool HasPopcnt() {
  // The processor's features are read here, not trusted to be known yet: the first count may come
  // from another object's start-up.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
  }();
  return has;
}
#endif

int32_t CountSetBits(const uint32_t* words, int32_t count) {
#if defined(__x86_64__)
  if (HasPopcnt())
    return CountSetBitsWithPopcnt(words, count);
#endif
  return CountSetBitsLoop(words, count);
}

int HighestSetBit(uint32_t word, int k) {
  while (--k > 0)
    word &= ~(1u << (31 - std::countl_zero(word)));
  return 31 - std::countl_zero(word);
}

} // namespace

int64_t TDataBitmap::WordsVisited() {
  return wordsVisited;
}

void TDataBitmap::SetBitCount(int32_t count) {
  ++FChanges.Value;
  if (count < 0)
    throw std::invalid_argument("Bitmap size cannot be negative");
  const int32_t old = FBitCount;
  // Growing brings clear bits: a pending "every bit set" covers only the old ones.
  if (count > old)
    Materialise();
  Resize(count);
  if (count < old) {
    if (FHighWord > FNumOfWords)
      std::fill(FBitmap.begin() + std::max(FLowWord, FNumOfWords), FBitmap.begin() + FHighWord, 0u);
    FHighWord = std::min(FHighWord, FNumOfWords);
    FLowWord = std::min(FLowWord, FHighWord);
    MaskEdge();
  }
}

void TDataBitmap::AppendBit(bool set) {
  // A set kept as "every bit set" that grows by a set bit stays so: growing it any other way writes
  // out every word, which made each record appended to a large table's set cost the whole set.
  if (!(set && FAllSet)) {
    SetBitCount(FBitCount + 1);
    if (set)
      SetBit(FBitCount);
    return;
  }
  ++FChanges.Value;
  Resize(FBitCount + 1);
}

void TDataBitmap::Resize(int32_t count) {
  FEdgeBits = count % kWordBits;
  FAllocatedBits =
      static_cast<int32_t>((static_cast<int64_t>(count) + kWordBits - 1) / kWordBits * kWordBits);
  FNumOfWords = FAllocatedBits / kWordBits;
  if (FBitmap.size() < static_cast<size_t>(FNumOfWords)) {
    Visit(FNumOfWords - static_cast<int64_t>(FBitmap.size()));
    FBitmap.resize(FNumOfWords, 0);
  }
  FBitCount = count;
}

void TDataBitmap::MaskEdge() {
  if (FEdgeBits != 0 && !FAllSet)
    FBitmap[FNumOfWords - 1] &= (1u << FEdgeBits) - 1;
}

uint32_t TDataBitmap::Word(int32_t w) const {
  if (!FAllSet)
    return FBitmap[w];
  return w == FNumOfWords - 1 && FEdgeBits != 0 ? (1u << FEdgeBits) - 1 : ~0u;
}

void TDataBitmap::Materialise() const {
  if (!FAllSet)
    return;
  FAllSet = false;
  Visit(FNumOfWords);
  std::fill(FBitmap.begin(), FBitmap.begin() + FNumOfWords, ~0u);
  if (FEdgeBits != 0)
    FBitmap[FNumOfWords - 1] &= (1u << FEdgeBits) - 1;
  FLowWord = 0;
  FHighWord = FNumOfWords;
}

void TDataBitmap::ZeroSpan() {
  Visit(FHighWord - FLowWord);
  std::fill(FBitmap.begin() + FLowWord, FBitmap.begin() + FHighWord, 0u);
  FLowWord = FHighWord = 0;
  FAllSet = false;
}

void TDataBitmap::WidenSpan(int32_t lowWord, int32_t highWord) {
  if (lowWord >= highWord)
    return;
  if (FLowWord >= FHighWord) {
    FLowWord = lowWord;
    FHighWord = highWord;
    return;
  }
  FLowWord = std::min(FLowWord, lowWord);
  FHighWord = std::max(FHighWord, highWord);
}

bool TDataBitmap::BitSet(int32_t n) const {
  if (n < 1 || n > FBitCount)
    return false;
  if (FAllSet)
    return true;
  return (FBitmap[(n - 1) / kWordBits] >> ((n - 1) % kWordBits)) & 1u;
}

void TDataBitmap::SetBit(int32_t n) {
  if (n < 1 || n > FBitCount)
    throw std::out_of_range("Bit " + std::to_string(n) + " is outside the bitmap of " +
                            std::to_string(FBitCount) + " bits");
  if (FAllSet)
    return;
  ++FChanges.Value;
  const int32_t w = (n - 1) / kWordBits;
  FBitmap[w] |= 1u << ((n - 1) % kWordBits);
  WidenSpan(w, w + 1);
}

void TDataBitmap::ClearBit(int32_t n) {
  if (n < 1 || n > FBitCount)
    throw std::out_of_range("Bit " + std::to_string(n) + " is outside the bitmap of " +
                            std::to_string(FBitCount) + " bits");
  ++FChanges.Value;
  Materialise();
  FBitmap[(n - 1) / kWordBits] &= ~(1u << ((n - 1) % kWordBits));
}

void TDataBitmap::AppendSetBits(std::vector<int32_t>& into) const {
  if (FAllSet) {
    for (int32_t n = 1; n <= FBitCount; ++n)
      into.push_back(n);
    return;
  }
  Visit(FHighWord - FLowWord);
  for (int32_t w = FLowWord; w < FHighWord; ++w)
    for (uint32_t word = FBitmap[w]; word != 0; word &= word - 1)
      into.push_back(w * kWordBits + std::countr_zero(word) + 1);
}

int32_t TDataBitmap::TotalBitsSet() const {
  if (FAllSet)
    return FBitCount;
  Visit(FHighWord - FLowWord);
  return CountSetBits(FBitmap.data() + FLowWord, FHighWord - FLowWord);
}

bool TDataBitmap::ScanUp(int32_t& n, int32_t numBits, bool wantSet) const {
  if (numBits <= 0)
    return false;
  const int64_t from = std::max<int64_t>(n, 0) + 1;
  if (FAllSet) {
    if (!wantSet || from + numBits - 1 > FBitCount)
      return false;
    n = static_cast<int32_t>(from + numBits - 1);
    return true;
  }
  int32_t count = 0;
  int64_t bit = from;
  int64_t last = FBitCount;
  if (wantSet) {
    // Set bits lie only within the span.
    bit = std::max<int64_t>(bit, int64_t{FLowWord} * kWordBits + 1);
    last = std::min<int64_t>(last, int64_t{FHighWord} * kWordBits);
  }
  while (bit <= last) {
    const int32_t w = static_cast<int32_t>((bit - 1) / kWordBits);
    Visit(1);
    uint32_t word = wantSet ? FBitmap[w] : ~FBitmap[w];
    word &= ~0u << ((bit - 1) % kWordBits);
    const int64_t bitsInWord = std::min<int64_t>(kWordBits, FBitCount - int64_t{w} * kWordBits);
    if (bitsInWord < kWordBits)
      word &= (1u << bitsInWord) - 1;
    const int found = numBits - count == 1 ? (word != 0) : std::popcount(word);
    if (count + found >= numBits) {
      n = w * kWordBits + LowestSetBit(word, numBits - count) + 1;
      return true;
    }
    count += found;
    int32_t next = w + 1;
    if (wantSet && word == 0) {
      // The record locks of a transaction that wrote a few far-apart records leave long runs of empty
      // words between their bits; those are passed over without the per-word masking. Bits beyond the
      // count are always clear, so an empty word needs no mask to be known empty.
      const int32_t lastWord = static_cast<int32_t>((last - 1) / kWordBits);
      while (next <= lastWord && FBitmap[next] == 0)
        ++next;
      Visit(next - (w + 1));
    }
    bit = int64_t{next} * kWordBits + 1;
  }
  return false;
}

bool TDataBitmap::ScanDown(int32_t& n, int32_t numBits, bool wantSet) const {
  if (numBits <= 0)
    return false;
  const int64_t from = std::min<int64_t>(int64_t{n} - 1, FBitCount);
  if (FAllSet) {
    if (!wantSet || from - (numBits - 1) < 1)
      return false;
    n = static_cast<int32_t>(from - (numBits - 1));
    return true;
  }
  int32_t count = 0;
  int64_t bit = from;
  int64_t first = 1;
  if (wantSet) {
    bit = std::min<int64_t>(bit, int64_t{FHighWord} * kWordBits);
    first = int64_t{FLowWord} * kWordBits + 1;
  }
  while (bit >= first) {
    const int32_t w = static_cast<int32_t>((bit - 1) / kWordBits);
    Visit(1);
    const int position = static_cast<int>((bit - 1) % kWordBits);
    uint32_t word = wantSet ? FBitmap[w] : ~FBitmap[w];
    if (position < kWordBits - 1)
      word &= (1u << (position + 1)) - 1;
    const int found = numBits - count == 1 ? (word != 0) : std::popcount(word);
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
  ++FChanges.Value;
  CheckSameCount(source);
  if (source.FAllSet || &source == this)
    return;
  if (FAllSet)
    return Assign(source);
  const int32_t low = std::max(FLowWord, source.FLowWord);
  const int32_t high = std::min(FHighWord, source.FHighWord);
  if (low >= high)
    return ZeroSpan();
  Visit(FHighWord - FLowWord);
  std::fill(FBitmap.begin() + FLowWord, FBitmap.begin() + low, 0u);
  std::fill(FBitmap.begin() + high, FBitmap.begin() + FHighWord, 0u);
  for (int32_t w = low; w < high; ++w)
    FBitmap[w] &= source.FBitmap[w];
  FLowWord = low;
  FHighWord = high;
}

void TDataBitmap::OrBits(const TDataBitmap& source) {
  ++FChanges.Value;
  CheckSameCount(source);
  if (FAllSet || &source == this)
    return;
  if (source.FAllSet)
    return SetBits();
  Visit(source.FHighWord - source.FLowWord);
  for (int32_t w = source.FLowWord; w < source.FHighWord; ++w)
    FBitmap[w] |= source.FBitmap[w];
  WidenSpan(source.FLowWord, source.FHighWord);
}

void TDataBitmap::XorBits(const TDataBitmap& source) {
  ++FChanges.Value;
  CheckSameCount(source);
  if (&source == this)
    return ZeroSpan();
  if (source.FAllSet)
    return NotBits();
  Materialise();
  Visit(source.FHighWord - source.FLowWord);
  for (int32_t w = source.FLowWord; w < source.FHighWord; ++w)
    FBitmap[w] ^= source.FBitmap[w];
  WidenSpan(source.FLowWord, source.FHighWord);
}

void TDataBitmap::NotBits() {
  ++FChanges.Value;
  if (FAllSet)
    return ZeroSpan();
  if (FLowWord >= FHighWord)
    return SetBits();
  Visit(FNumOfWords);
  for (int32_t w = 0; w < FNumOfWords; ++w)
    FBitmap[w] = ~FBitmap[w];
  FLowWord = 0;
  FHighWord = FNumOfWords;
  MaskEdge();
}

void TDataBitmap::SetBits() {
  ++FChanges.Value;
  // The words stay as they are (still inside the span) until a bit has to be cleared.
  FAllSet = true;
}

void TDataBitmap::ClearBits() {
  ++FChanges.Value;
  ZeroSpan();
}

void TDataBitmap::Assign(const TDataBitmap& source) {
  ++FChanges.Value;
  if (&source == this)
    return;
  ZeroSpan();
  SetBitCount(source.FBitCount);
  if (source.FAllSet) {
    FAllSet = true;
    return;
  }
  Visit(source.FHighWord - source.FLowWord);
  std::copy(source.FBitmap.begin() + source.FLowWord, source.FBitmap.begin() + source.FHighWord,
            FBitmap.begin() + source.FLowWord);
  FLowWord = source.FLowWord;
  FHighWord = source.FHighWord;
}

} // namespace qorvan
