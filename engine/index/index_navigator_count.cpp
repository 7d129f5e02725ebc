// Counting and marking the keys of an interval of an index, for the filter optimiser.

#include "engine/index/index_navigator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

int32_t TIndexNavigator::CountKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                                   bool endExclusive) {
  if (FKeys == nullptr || Compare(begin, end) > 0)
    return 0;
  TLeafSpot spot;
  if (!DescendToSpot(begin, spot))
    return 0;
  // A lower bound beyond the last entry of the last leaf: nothing is at or above the begin key.
  if (spot.BeyondLast)
    return 0;
  const int64_t first = static_cast<int64_t>(spot.Seq) + (spot.Found && beginExclusive ? 1 : 0);
  if (!DescendToSpot(end, spot))
    return 0;
  const int64_t last = static_cast<int64_t>(spot.Seq) - (spot.Found && !endExclusive ? 0 : 1);
  return last >= first ? static_cast<int32_t>(last - first + 1) : 0;
}

template <typename Visit>
void TIndexNavigator::WalkLeaves(int32_t number, int pos, const Visit& visit, const bool* leafOnly) {
  // The leaves are read where they lie in the cache, one at a time, so a filter rebuilt for each row
  // of an outer table copies no page.
  int hops = 0;
  for (;;) {
    TPageRef leaf(*FFile, FFile->GetPage(FIndexPos, number));
    // A damaged link can lead into another index's page or off the leaf level.
    if (leaf->KeySize() != FKey.KeySize || !leaf->IsLeaf())
      FFile->BufferCorruptError();
    const int count = leaf->NumberOfKeys();
    for (; pos <= count; ++pos)
      if (!visit(leaf->GetKey(pos), leaf->GetRecordNumber(pos)))
        return;
    number = leaf->RightNumber();
    if (number == 0 || (leafOnly != nullptr && *leafOnly))
      return;
    // A chain of right links longer than the file has pages is a loop.
    if (++hops > FFile->GetNextEndingPage())
      FFile->BufferCorruptError();
    pos = 1;
  }
}

template <typename Visit, typename Beyond>
void TIndexNavigator::WalkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                               bool endExclusive, const Visit& visit, const Beyond& beyond) {
  if (FKeys == nullptr || Compare(begin, end) > 0)
    return;
  // The descent only finds the leaf and slot of the begin key.
  TLeafSpot spot;
  if (!DescendToSpot(begin, spot) || spot.BeyondLast)
    return;
  bool past = false;
  WalkLeaves(
      spot.Page, spot.Pos + (spot.Found && beginExclusive ? 1 : 0),
      [&](const uint8_t* key, int32_t record) {
        if (!past) {
          const int outcome = Compare(key, end);
          if (outcome < 0 || (outcome == 0 && !endExclusive))
            return visit(record);
          past = true;
        }
        return beyond(key, record);
      },
      &past);
}

void TIndexNavigator::MarkKeys(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                               bool endExclusive, TDataBitmap& bitmap) {
  WalkKeys(begin, beginExclusive, end, endExclusive, [&bitmap](int32_t record) {
    if (record >= 1 && record <= bitmap.GetBitCount())
      bitmap.SetBit(record);
    return true;
  });
}

bool TIndexNavigator::CollectRecordNumbers(const uint8_t* begin, bool beginExclusive, const uint8_t* end,
                                           bool endExclusive, size_t limit, std::vector<int32_t>& into,
                                           TIndexEntries* after) {
  bool within = true;
  if (after != nullptr)
    after->Clear();
  const size_t keySize = FKey.KeySize;
  WalkKeys(
      begin, beginExclusive, end, endExclusive,
      [&](int32_t record) {
        if (into.size() >= limit) {
          within = false;
          return false;
        }
        into.push_back(record);
        return true;
      },
      [&](const uint8_t* key, int32_t record) {
        if (!within || after == nullptr || after->Records.size() >= after->Most)
          return false;
        after->Keys.insert(after->Keys.end(), key, key + keySize);
        after->Records.push_back(record);
        return true;
      });
  return within;
}

void TIndexNavigator::WalkRecords(const std::function<bool(int32_t)>& visit) {
  const int32_t first = FKeys == nullptr ? 0 : FirstLeafNumber();
  if (first != 0)
    WalkLeaves(first, 1, [&](const uint8_t*, int32_t record) { return visit(record); });
}

bool TIndexNavigator::CollectLeastRecordsOfPrefixRuns(uint16_t prefixLength, size_t limit,
                                                      std::vector<int32_t>& into,
                                                      std::vector<uint8_t>& keys) {
  const int32_t first = FKeys == nullptr ? 0 : FirstLeafNumber();
  if (first == 0)
    return true;
  const uint16_t keySize = FKey.KeySize;
  prefixLength = std::min(prefixLength, keySize);
  // Entries of equal prefix lie next to each other, but in the order of the rest of their key: the
  // least record of a run is known only at its end. The run's prefix is the start of its least key.
  // Each prefix is then one run: the callers take the runs' values for distinct ones.
  std::vector<uint8_t> leastKey(keySize);
  bool inRun = false, within = true;
  int32_t least = 0;
  const auto closeRun = [&] {
    if (into.size() >= limit)
      return within = false;
    into.push_back(least);
    keys.insert(keys.end(), leastKey.begin(), leastKey.end());
    return true;
  };
  WalkLeaves(first, 1, [&](const uint8_t* key, int32_t record) {
    if (inRun && CompareKeyBytes(key, leastKey.data(), prefixLength) == 0) {
      if (record < least) {
        least = record;
        std::memcpy(leastKey.data(), key, keySize);
      }
      return true;
    }
    if (inRun && !closeRun())
      return false;
    // The leaves hold the keys in order: a key that comes before the run before it is a damaged
    // chain, which could meet one prefix in two runs.
    if (inRun && Compare(key, leastKey.data()) < 0)
      FFile->BufferCorruptError();
    std::memcpy(leastKey.data(), key, keySize);
    least = record;
    inRun = true;
    return true;
  });
  if (within && inRun)
    closeRun();
  return within;
}

} // namespace qorvan
