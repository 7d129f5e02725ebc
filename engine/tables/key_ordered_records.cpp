// Records put into the order of an index's keys, in memory or through a temporary file
// (key_ordered_records.h).

#include "engine/tables/key_ordered_records.h"

#include "engine/os/error_codes.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/ranked_records.h"
#include "engine/tables/run_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qorvan {

namespace {

// Bytes of records read back at a time from the temporary file.
constexpr size_t kReadBackBytes = size_t(1) << 20;
// The most of the budget's room taken before the first record comes.
constexpr size_t kReservedAtOnceBytes = size_t(64) << 20;

} // namespace

TKeyOrderedRecords::TKeyOrderedRecords(TIndexPageTree& tree, const TIndexKeyDescription& keys,
                                       size_t recordSize, size_t memoryBytes, const TErrorContext& context)
    : FKeyDescription(keys), FRecordSize(std::max<size_t>(recordSize, 1)),
      FMemoryBytes(std::max(memoryBytes, FRecordSize)), FContext(context),
      FKeys(std::make_unique<TIndexBulkBuild>(tree, keys, context, FMemoryBytes)), FKey(kMaxIndexKeySize) {
}

TKeyOrderedRecords::~TKeyOrderedRecords() = default;

void TKeyOrderedRecords::Add(const uint8_t* record) {
  // A record's place in the order it came travels with its key as the entry's record number.
  if (FEmitted || FCount >= size_t(std::numeric_limits<int32_t>::max()))
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FKeyDescription.GetKeyValues(record, FKey.data());
  FKeys->Add(FKey.data(), static_cast<int32_t>(FCount));
  // The budget's room is taken at once, up to a bound: growing by doubling would copy what is held
  // each time, and the pages of room not used are never touched.
  if (FHeld.capacity() == 0)
    FHeld.reserve(std::min(FMemoryBytes, kReservedAtOnceBytes) / FRecordSize * FRecordSize);
  if (FHeld.size() + FRecordSize > FMemoryBytes)
    SpillHeld();
  FHeld.insert(FHeld.end(), record, record + FRecordSize);
  ++FCount;
}

void TKeyOrderedRecords::SpillHeld() {
  if (FHeld.empty())
    return;
  if (!FFile)
    FFile = std::make_unique<TRunFile>(FContext);
  FFile->Append(FHeld.data(), FHeld.size());
  FSpilledCount += FHeld.size() / FRecordSize;
  FHeld.clear();
}

void TKeyOrderedRecords::Emit(const std::function<void(const uint8_t* record)>& visit) {
  if (FEmitted)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FEmitted = true;
  if (!FFile) {
    FKeys->Sorted([&](const uint8_t*, int32_t at) { visit(FHeld.data() + size_t(at) * FRecordSize); });
    std::vector<uint8_t>().swap(FHeld);
    return;
  }
  // Each record gets its rank from the keys and is placed by it: those written out read back from the
  // file's start, then those still held.
  std::vector<uint32_t> ranks(FCount);
  uint32_t next = 0;
  FKeys->Sorted([&](const uint8_t*, int32_t at) { ranks[static_cast<size_t>(at)] = next++; });
  FKeys.reset();
  TRankedRecords ranked(FRecordSize, FCount, FMemoryBytes, FContext);
  const size_t perRead = std::max<size_t>(1, kReadBackBytes / FRecordSize);
  std::vector<uint8_t> chunk;
  for (size_t first = 0; first < FSpilledCount; first += perRead) {
    const size_t count = std::min(perRead, FSpilledCount - first);
    chunk.resize(count * FRecordSize);
    FFile->ReadAt(chunk.data(), chunk.size(), static_cast<int64_t>(first * FRecordSize));
    for (size_t i = 0; i < count; ++i)
      ranked.Add(ranks[first + i], chunk.data() + i * FRecordSize);
  }
  FFile.reset();
  for (size_t at = 0; at * FRecordSize < FHeld.size(); ++at)
    ranked.Add(ranks[FSpilledCount + at], FHeld.data() + at * FRecordSize);
  std::vector<uint8_t>().swap(FHeld);
  std::vector<uint32_t>().swap(ranks);
  ranked.Emit(visit);
}

} // namespace qorvan
