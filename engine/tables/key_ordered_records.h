#pragma once

// Records of one size put into the order of an index's keys before they are stored, so that a table
// filled in one go (a statement's ordered result) holds them in the file in that order and reads them
// back one block after the other. The keys are made from the records as they come and put in order by
// an index bulk build (TIndexBulkBuild: in memory, or through sorted runs past its budget). The records
// wait in memory up to a budget; past it they go out in the order they came to a nameless file in the
// private temporary folder, and once the keys are in order each record is placed by its rank
// (TRankedRecords), reading that file once from its start.
//
// Equal keys keep the order in which their records came. The tree and key description must outlive
// the object; the tree is left alone. One thread. Errors: 9218/9217 (QORVAN_WRITEERR/READERR) when a
// temporary file cannot be written or read back.

#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/large_regions.h"
#include "engine/runtime/page_populator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qorvan {

class TIndexBulkBuild;
class TRunFile;

class TKeyOrderedRecords {
public:
  // Records of `recordSize` bytes in the order of `keys` (the index of `tree`). The waiting records,
  // the gathered keys and the placing of spilled records each keep within `memoryBytes`; `context`
  // names the table in the errors of the temporary files. The records wait in blocks of about
  // `blockBytes` (tests lower it).
  static constexpr size_t kBlockBytes = size_t(8) << 20;
  TKeyOrderedRecords(TIndexPageTree& tree, const TIndexKeyDescription& keys, size_t recordSize,
                     size_t memoryBytes, const TErrorContext& context, size_t blockBytes = kBlockBytes);
  ~TKeyOrderedRecords();
  TKeyOrderedRecords(const TKeyOrderedRecords&) = delete;
  TKeyOrderedRecords& operator=(const TKeyOrderedRecords&) = delete;

  // Has `hash` put each record's hash into it before it is written out or given (by runs of the
  // waiting records, on several threads at once), so that it need not come with it.
  void SetRecordHashing(std::function<void(uint8_t* const* records, size_t count)> hash) {
    FHash = std::move(hash);
  }
  // Takes a copy of `record` (recordSize bytes).
  void Add(const uint8_t* record);
  size_t Count() const { return FCount; }
  // Whether records went out to the temporary file (the budget did not hold them all).
  bool Spilled() const { return FFile != nullptr; }
  // Gives every record taken to `visit` in key order, a run of up to kEmittedAtOnce at a time, each
  // with its key (the one made when it was taken); both hold until `visit` returns, and the records'
  // bytes are the caller's to change meanwhile. Takes no records afterwards.
  static constexpr size_t kEmittedAtOnce = 64;
  using TVisit = std::function<void(uint8_t* const* records, const uint8_t* const* keys, size_t count)>;
  void Emit(const TVisit& visit);

private:
  uint8_t* HeldRecord(size_t at) {
    return at < FFirstCount
               ? FFirstBlock.data() + at * FRecordSize
               : FBlocks[(at - FFirstCount) / FPerBlock].get() + (at - FFirstCount) % FPerBlock * FRecordSize;
  }
  uint8_t* NewHeldRecord();
  void AddBlock();
  void HashHeld();
  void SpillHeld();

  const TIndexKeyDescription& FKeyDescription;
  size_t FRecordSize;
  size_t FMemoryBytes;
  TErrorContext FContext;
  std::unique_ptr<TIndexBulkBuild> FKeys;
  std::vector<uint8_t> FKey;
  // The FHeldCount records not written out, in the order they came, after the FSpilledCount that
  // were: the first FFirstCount in a small first block that grows as they come, then FPerBlock in
  // each block taken whole from large regions. No record moves once the first block is whole.
  size_t FPerBlock;
  size_t FFirstCount;
  std::vector<uint8_t> FFirstBlock;
  std::vector<TLargeBytes> FBlocks;
  size_t FHeldCount = 0;
  // Has other threads map the pages of large blocks ahead, one block beyond the one being filled
  // while the budget allows it. Declared after the blocks, whose memory it maps, so that it goes first.
  std::unique_ptr<TPagePopulator> FPopulator;
  std::function<void(uint8_t* const* records, size_t count)> FHash;
  std::unique_ptr<TRunFile> FFile;
  size_t FSpilledCount = 0;
  size_t FCount = 0;
  bool FEmitted = false;
};

} // namespace qorvan
