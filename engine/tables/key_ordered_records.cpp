// Records put into the order of an index's keys, in memory or through a temporary file
// (key_ordered_records.h).

#include "engine/tables/key_ordered_records.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/parallel_parts.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/ranked_records.h"
#include "engine/tables/run_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace qorvan {

namespace {

// Bytes of records read back at a time from the temporary file.
constexpr size_t kReadBackBytes = size_t(1) << 20;
// Waiting records hashed by one thread at a time.
constexpr size_t kHashedAtOnce = 4096;
// Blocks of at least this size are mapped ahead.
constexpr size_t kAheadBlockBytes = size_t(2) << 20;
// The first room the first block of waiting records takes, and the most it grows to.
constexpr size_t kFirstWaitingRoomBytes = size_t(64) << 10;
constexpr size_t kFirstBlockBytes = size_t(1) << 20;

} // namespace

TKeyOrderedRecords::TKeyOrderedRecords(TIndexPageTree& tree, const TIndexKeyDescription& keys,
                                       size_t recordSize, size_t memoryBytes, const TErrorContext& context,
                                       size_t blockBytes)
    : FKeyDescription(keys), FRecordSize(std::max<size_t>(recordSize, 1)),
      FMemoryBytes(std::max(memoryBytes, FRecordSize)), FContext(context),
      FKeys(std::make_unique<TIndexBulkBuild>(tree, keys, context, FMemoryBytes)), FKey(kMaxIndexKeySize),
      FPerBlock(std::max<size_t>(1, blockBytes / FRecordSize)),
      FFirstCount(std::min(FPerBlock, std::max<size_t>(1, kFirstBlockBytes / FRecordSize))) {
}

TKeyOrderedRecords::~TKeyOrderedRecords() = default;

void TKeyOrderedRecords::Add(const uint8_t* record) {
  // A record's place in the order it came travels with its key as the entry's record number.
  if (FEmitted || FCount >= size_t(std::numeric_limits<int32_t>::max()))
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FKeyDescription.GetKeyValues(record, FKey.data());
  FKeys->Add(FKey.data(), static_cast<int32_t>(FCount));
  if ((FHeldCount + 1) * FRecordSize > FMemoryBytes)
    SpillHeld();
  std::memcpy(NewHeldRecord(), record, FRecordSize);
  ++FCount;
}

uint8_t* TKeyOrderedRecords::NewHeldRecord() {
  const size_t at = FHeldCount;
  // Once a long result fills a block, the next one is taken and mapped ahead while the budget has
  // room for it.
  bool ahead = false;
  size_t next = 0; // the block after the one being filled
  if (at < FFirstCount) {
    // The first block doubles from a small room: a short result takes little.
    if ((at + 1) * FRecordSize > FFirstBlock.size()) {
      const size_t records =
          std::max(kFirstWaitingRoomBytes / FRecordSize, 2 * (FFirstBlock.size() / FRecordSize));
      FFirstBlock.resize(std::clamp(records, at + 1, FFirstCount) * FRecordSize);
      ahead = FFirstBlock.size() == FFirstCount * FRecordSize;
    }
  } else {
    const size_t block = (at - FFirstCount) / FPerBlock;
    if (block >= FBlocks.size())
      AddBlock();
    ahead = (at - FFirstCount) % FPerBlock == 0;
    next = block + 1;
  }
  if (ahead && FPerBlock * FRecordSize >= kAheadBlockBytes && next >= FBlocks.size() &&
      (FFirstCount + (next + 1) * FPerBlock) * FRecordSize <= FMemoryBytes)
    AddBlock();
  ++FHeldCount;
  return HeldRecord(at);
}

void TKeyOrderedRecords::AddBlock() {
  FBlocks.push_back(NewLargeBytes(FPerBlock * FRecordSize));
  if (FPerBlock * FRecordSize < kAheadBlockBytes)
    return;
  if (!FPopulator)
    FPopulator = std::make_unique<TPagePopulator>();
  FPopulator->Populate(FBlocks.back().get(), FPerBlock * FRecordSize);
}

void TKeyOrderedRecords::HashHeld() {
  if (!FHash || FHeldCount == 0)
    return;
  RunParts((FHeldCount + kHashedAtOnce - 1) / kHashedAtOnce, [&](size_t part) {
    const size_t first = part * kHashedAtOnce, count = std::min(kHashedAtOnce, FHeldCount - first);
    std::vector<uint8_t*> records(count);
    for (size_t i = 0; i < count; ++i)
      records[i] = HeldRecord(first + i);
    FHash(records.data(), count);
  });
}

void TKeyOrderedRecords::SpillHeld() {
  if (FHeldCount == 0)
    return;
  HashHeld();
  if (!FFile)
    FFile = std::make_unique<TRunFile>(FContext);
  // Block by block, each the records it holds one after the other.
  for (size_t first = 0; first < FHeldCount; first += first < FFirstCount ? FFirstCount : FPerBlock)
    FFile->Append(HeldRecord(first),
                  std::min(first < FFirstCount ? FFirstCount : FPerBlock, FHeldCount - first) * FRecordSize);
  FSpilledCount += FHeldCount;
  FHeldCount = 0;
}

void TKeyOrderedRecords::Emit(const TVisit& visit) {
  if (FEmitted)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FEmitted = true;
  std::array<uint8_t*, kEmittedAtOnce> records{};
  std::array<const uint8_t*, kEmittedAtOnce> keys{};
  size_t waiting = 0;
  const auto emitWaiting = [&] {
    if (waiting > 0)
      visit(records.data(), keys.data(), waiting);
    waiting = 0;
  };
  const auto releaseHeld = [this] {
    FPopulator.reset();
    FHeldCount = 0;
    std::vector<uint8_t>().swap(FFirstBlock);
    FBlocks.clear();
  };
  HashHeld();
  if (!FFile) {
    // The records wait where they are held, the keys where the sort left them, until the run goes:
    // the last run too goes before the sort's keys do.
    size_t left = FCount;
    FKeys->Sorted([&](const uint8_t* key, int32_t at) {
      records[waiting] = HeldRecord(static_cast<size_t>(at));
      keys[waiting] = key;
      --left;
      if (++waiting == kEmittedAtOnce || left == 0)
        emitWaiting();
    });
    releaseHeld();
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
  for (size_t at = 0; at < FHeldCount; ++at)
    ranked.Add(ranks[FSpilledCount + at], HeldRecord(at));
  releaseHeld();
  std::vector<uint32_t>().swap(ranks);
  // A placed record holds only while it is visited, and the keys went with their sort: each record
  // waits in a copy, with its key made again from it.
  const size_t keySize = FKeyDescription.KeySize();
  std::vector<uint8_t> copies(kEmittedAtOnce * FRecordSize), madeKeys(kEmittedAtOnce * keySize);
  ranked.Emit([&](uint8_t* record) {
    records[waiting] = copies.data() + waiting * FRecordSize;
    keys[waiting] = madeKeys.data() + waiting * keySize;
    std::memcpy(records[waiting], record, FRecordSize);
    FKeyDescription.GetKeyValues(record, madeKeys.data() + waiting * keySize);
    if (++waiting == kEmittedAtOnce)
      emitWaiting();
  });
  emitWaiting();
}

} // namespace qorvan
