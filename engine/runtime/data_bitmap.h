#pragma once

// A bitmap of numbered bits, 1 … BitCount: the record sets of cursors and filters, record and
// semaphore locks, the free-handle map of handle tables. Bit n lives in word (n - 1) / 32 at position
// (n - 1) % 32. Bits beyond BitCount are always clear. Not thread-safe: its owner serialises access.
//
// Filters reset their sets once per outer row of a join, so the common operations cost the span of
// words that may hold set bits, not the bit count: the words outside [FLowWord, FHighWord) are zero,
// and a set with every bit set is kept as a flag until a single bit has to be cleared.

#include <cstdint>
#include <vector>

namespace qorvan {

class TDataBitmap {
public:
  TDataBitmap() = default;

  int32_t GetBitCount() const { return FBitCount; }
  // Grows the words as needed (new bits clear; memory is never given back). Lowering the count clears
  // every bit above it; bits 1 … count keep their values. A negative count raises std::invalid_argument.
  void SetBitCount(int32_t count);
  // Adds bit BitCount + 1 with the given value.
  void AppendBit(bool set);

  // Test, set and clear bit n. BitSet is false outside 1 … BitCount; SetBit and ClearBit raise
  // std::out_of_range there.
  bool BitSet(int32_t n) const;
  void SetBit(int32_t n);
  void ClearBit(int32_t n);

  int32_t TotalBitsSet() const;
  // Appends the numbers of the set bits, lowest first.
  void AppendSetBits(std::vector<int32_t>& into) const;

  // Moves with every change of a bit or of the count (a copy into this bitmap included), never with a
  // read: a caller that kept something derived from the bits compares it to know it still holds.
  uint64_t ChangeStamp() const { return FChanges.Value; }

  // Scans downward from n - 1 to 1 (upward from n + 1 to BitCount) counting set or clear bits; when
  // the count reaches numBits, n becomes that bit and the result is true. Otherwise false and n is
  // unchanged. Start upward scans with n = 0.
  bool PriorBitSet(int32_t& n) const { return PriorBitsSet(n, 1); }
  bool PriorBitsSet(int32_t& n, int32_t numBits) const;
  bool NextBitSet(int32_t& n) const { return NextBitsSet(n, 1); }
  bool NextBitsSet(int32_t& n, int32_t numBits) const;
  bool NextBitClear(int32_t& n) const { return NextBitsClear(n, 1); }
  bool NextBitsClear(int32_t& n, int32_t numBits) const;

  // Combine a bitmap of the same BitCount into this one (std::invalid_argument when the counts differ).
  void AndBits(const TDataBitmap& source);
  void OrBits(const TDataBitmap& source);
  void XorBits(const TDataBitmap& source);
  // Invert, set or clear bits 1 … BitCount.
  void NotBits();
  void SetBits();
  void ClearBits();

  // Takes the source's count and bits.
  void Assign(const TDataBitmap& source);

  // The words this thread's bitmaps have scanned, combined, filled or cleared so far: the work of
  // filter sets, which a caller compares before and after an operation.
  static int64_t WordsVisited();

  // The words in use (BitCount rounded up to 32 bits), for writing a bitmap out.
  int32_t NumOfWords() const { return FNumOfWords; }
  const uint32_t* Words() const {
    Materialise();
    return FBitmap.data();
  }

private:
  // Copying a bitmap over this one moves its stamp past both, so it cannot come back to a value that a
  // caller kept for the bits it had before.
  struct TChangeCount {
    uint64_t Value = 0;
    TChangeCount() = default;
    TChangeCount(const TChangeCount& other) = default;
    TChangeCount& operator=(const TChangeCount& other) {
      Value = (Value > other.Value ? Value : other.Value) + 1;
      return *this;
    }
  };

  // The word as it reads, whatever the representation.
  uint32_t Word(int32_t w) const;
  // Writes out a pending "every bit set" into the words.
  void Materialise() const;
  // Zeroes the words that may hold bits and forgets the pending "every bit set".
  void ZeroSpan();
  void WidenSpan(int32_t lowWord, int32_t highWord);
  bool ScanUp(int32_t& n, int32_t numBits, bool wantSet) const;
  bool ScanDown(int32_t& n, int32_t numBits, bool wantSet) const;
  void CheckSameCount(const TDataBitmap& source) const;
  // Sets the count and sizes the words for it; the bits are the caller's to keep right.
  void Resize(int32_t count);
  // Clears the bits of the last word that lie beyond BitCount.
  void MaskEdge();

  mutable std::vector<uint32_t> FBitmap;
  mutable int32_t FLowWord = 0;
  mutable int32_t FHighWord = 0;
  mutable bool FAllSet = false;
  int32_t FBitCount = 0;
  int32_t FAllocatedBits = 0;
  int32_t FEdgeBits = 0;
  int32_t FNumOfWords = 0;
  TChangeCount FChanges;
};

} // namespace qorvan
