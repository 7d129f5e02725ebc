// Records put into rank order in memory or through ranges spilled to a temporary file
// (ranked_records.h).

#include "engine/tables/ranked_records.h"

#include "engine/os/error_codes.h"
#include "engine/tables/run_file.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// The most a range keeps in memory before its records go out.
constexpr size_t kMostPieceBytes = size_t(1) << 20;
// The bytes of a record's place in its range, written before it.
constexpr size_t kPlaceBytes = sizeof(uint32_t);

} // namespace

// Ranks are cut into ranges of FPerRange, each small enough for its records, plus one presence
// byte apiece, to fit the budget. With 99-byte records and 1000 bytes, a range holds 1000 / 100 =
// 10 ranks, so 25 ranks need 3 ranges.
TRankedRecords::TRankedRecords(size_t recordSize, size_t rankCount, size_t memoryBytes,
                               const TErrorContext& context)
    : FRecordSize(std::max<size_t>(recordSize, 1)), FRankCount(rankCount),
      FPerRange(std::max<size_t>(1, memoryBytes / (FRecordSize + 1))), FPieceBytes(0), FContext(context) {
  const size_t ranges = std::max<size_t>(1, (rankCount + FPerRange - 1) / FPerRange);
  FRanges.resize(ranges);
  // A single range needs no file: Add puts each record straight into the window.
  if (ranges == 1) {
    FWindow.reset(new uint8_t[FRankCount * FRecordSize]);
    FPresent.assign(FRankCount, 0);
    return;
  }
  // The ranges share the budget while the records come, each holding at least one.
  const size_t entry = kPlaceBytes + FRecordSize;
  // Rounded down to whole entries, so that no piece ends inside one: 1000 / 3 = 333 bytes with
  // entries of 103 gives 309.
  FPieceBytes = std::max<size_t>(1, std::min(memoryBytes / ranges, kMostPieceBytes) / entry) * entry;
}

TRankedRecords::~TRankedRecords() = default;

void TRankedRecords::Place(size_t at, const uint8_t* record) {
  std::memcpy(FWindow.get() + at * FRecordSize, record, FRecordSize);
  FPresent[at] = 1;
}

void TRankedRecords::Add(size_t rank, const uint8_t* record) {
  if (FEmitted || rank >= FRankCount)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  if (FRanges.size() == 1)
    return Place(rank, record);
  // With 10 ranks to a range, rank 23 goes to range 2 at place 3.
  TRange& range = FRanges[rank / FPerRange];
  const auto place = static_cast<uint32_t>(rank % FPerRange);
  const auto* placeBytes = reinterpret_cast<const uint8_t*>(&place);
  range.Held.insert(range.Held.end(), placeBytes, placeBytes + kPlaceBytes);
  range.Held.insert(range.Held.end(), record, record + FRecordSize);
  if (range.Held.size() >= FPieceBytes)
    SpillHeld(range);
}

void TRankedRecords::SpillHeld(TRange& range) {
  if (!FFile)
    FFile = std::make_unique<TRunFile>(FContext);
  // The file's end must be taken before the append, as it is the offset where this piece will
  // start.
  range.Pieces.emplace_back(FFile->End(), range.Held.size());
  FFile->Append(range.Held.data(), range.Held.size());
  range.Held.clear();
}

void TRankedRecords::Emit(const std::function<void(uint8_t*)>& visit) {
  if (FEmitted)
    RaiseError(QORVAN_INTERNALLIMIT, FContext);
  FEmitted = true;
  if (FRanges.size() > 1) {
    // One window serves the ranges in turn, so a visited record's bytes last only until the next
    // range is loaded.
    FWindow.reset(new uint8_t[FPerRange * FRecordSize]);
    FPresent.resize(FPerRange);
  }
  const size_t entry = kPlaceBytes + FRecordSize;
  std::vector<uint8_t> piece;
  for (size_t index = 0; index < FRanges.size(); ++index) {
    TRange& range = FRanges[index];
    if (FRanges.size() > 1) {
      // Without this, marks left by the range before would give its records again.
      std::fill(FPresent.begin(), FPresent.end(), 0);
      const auto placeAll = [&](const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at + entry <= bytes.size(); at += entry) {
          uint32_t place = 0;
          std::memcpy(&place, bytes.data() + at, kPlaceBytes);
          // The place comes back from the file and is checked before it is used as an offset into
          // the window.
          if (place >= FPerRange)
            RaiseError(QORVAN_READERR, FContext);
          Place(place, bytes.data() + at + kPlaceBytes);
        }
      };
      for (const auto& [offset, bytes] : range.Pieces) {
        piece.resize(bytes);
        FFile->ReadAt(piece.data(), bytes, offset);
        placeAll(piece);
      }
      // Held records came after the spilled ones, so placing them last lets the latest record win
      // when a rank was added twice, as it does with a single range.
      placeAll(range.Held);
      // Gives the range's held bytes back before the next range is loaded.
      range = TRange{};
    }
    const size_t first = index * FPerRange;
    // The last range may be short: 25 ranks in tens leave 5. With no ranks at all the count is 0
    // and nothing is visited.
    const size_t count = std::min(FPerRange, FRankCount - first);
    // Ranks that got no record are passed over.
    for (size_t at = 0; at < count; ++at)
      if (FPresent[at])
        visit(FWindow.get() + at * FRecordSize);
  }
  FWindow.reset();
}

} // namespace qorvan
