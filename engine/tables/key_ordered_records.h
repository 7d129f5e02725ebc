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
  // names the table in the errors of the temporary files.
  TKeyOrderedRecords(TIndexPageTree& tree, const TIndexKeyDescription& keys, size_t recordSize,
                     size_t memoryBytes, const TErrorContext& context);
  ~TKeyOrderedRecords();
  TKeyOrderedRecords(const TKeyOrderedRecords&) = delete;
  TKeyOrderedRecords& operator=(const TKeyOrderedRecords&) = delete;

  // Takes a copy of `record` (recordSize bytes).
  void Add(const uint8_t* record);
  size_t Count() const { return FCount; }
  // Whether records went out to the temporary file (the budget did not hold them all).
  bool Spilled() const { return FFile != nullptr; }
  // Gives every record taken to `visit` in key order; the pointer holds until `visit` returns. Takes
  // no records afterwards.
  void Emit(const std::function<void(const uint8_t* record)>& visit);

private:
  void SpillHeld();

  const TIndexKeyDescription& FKeyDescription;
  size_t FRecordSize;
  size_t FMemoryBytes;
  TErrorContext FContext;
  std::unique_ptr<TIndexBulkBuild> FKeys;
  std::vector<uint8_t> FKey;
  // The records not written out, in the order they came, after the FSpilledCount that were.
  std::vector<uint8_t> FHeld;
  std::unique_ptr<TRunFile> FFile;
  size_t FSpilledCount = 0;
  size_t FCount = 0;
  bool FEmitted = false;
};

} // namespace qorvan
