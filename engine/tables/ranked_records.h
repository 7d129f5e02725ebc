#pragma once

// Putting records of one size into the order of their ranks (0 .. count - 1, each rank at most once)
// when they arrive in another order: a rewrite in index order gathers its records in file order, each
// with its place in the index, instead of reading them one by one where the index leads. Up to a memory
// budget the records are placed straight where they belong; past it they are spilled by ranges of
// ranks to a nameless file in the private temporary folder, and the ranges are placed in memory one
// after the other. Every record is written out and read back at most once.
//
// One thread. Errors: 9218/9217 (QORVAN_WRITEERR/READERR) when the temporary file cannot be written or
// read back.

#include "engine/runtime/engine_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qorvan {

class TRunFile;

class TRankedRecords {
public:
  // Records of `recordSize` bytes with ranks below `rankCount`; `context` names the table in the errors
  // of the temporary file.
  TRankedRecords(size_t recordSize, size_t rankCount, size_t memoryBytes, const TErrorContext& context);
  ~TRankedRecords();
  TRankedRecords(const TRankedRecords&) = delete;
  TRankedRecords& operator=(const TRankedRecords&) = delete;

  // Takes the record of rank `rank` (below the count, not taken before).
  void Add(size_t rank, const uint8_t* record);
  // Gives every record taken to `visit` in rank order; ranks no record came for are passed over. The
  // record's bytes are the caller's to change until `visit` returns. Takes no records afterwards.
  void Emit(const std::function<void(uint8_t* record)>& visit);
  // How many ranges of ranks went through the temporary file (0 when all fitted the budget).
  size_t SpilledRanges() const { return FFile ? FRanges.size() : 0; }

private:
  // The records of one range of ranks that went out, as pieces of the file, and those still in memory:
  // each a 4-byte place in the range, then the record.
  struct TRange {
    std::vector<std::pair<int64_t, size_t>> Pieces;
    std::vector<uint8_t> Held;
  };
  void Place(size_t at, const uint8_t* record);
  void SpillHeld(TRange& range);

  size_t FRecordSize;
  size_t FRankCount;
  size_t FPerRange;   // ranks of a range: as many records as the budget holds at once
  size_t FPieceBytes; // bytes a range holds in memory before they go out
  std::vector<TRange> FRanges;
  // The records of the range being placed, at their places: room never cleared, read only where a
  // record came (FPresent).
  std::unique_ptr<uint8_t[]> FWindow;
  std::vector<uint8_t> FPresent; // whether a record came for each place of the window
  TErrorContext FContext;
  std::unique_ptr<TRunFile> FFile;
  bool FEmitted = false;
};

} // namespace qorvan
