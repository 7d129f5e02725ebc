#pragma once

// A canned result filled in physical order gathers the index entries of the rows it appends and gives
// them to its indexes afterwards, in key order leaf by leaf, instead of one descent per row and index.
// Nothing may read the result's indexes meanwhile; a switch of the cursor's index applies the entries
// first. Leaving the scope applies what is still gathered, also when an error ends the rows' loop early
// (a failure there is passed over: the first error is the one raised), so the result's indexes are
// always whole.

#include "engine/index/index_file_format.h"
#include "engine/runtime/best_effort.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

class TResultKeyBatch {
public:
  explicit TResultKeyBatch(TDataCursor& result) : FResult(result) {}
  ~TResultKeyBatch() {
    BestEffortCleanup([&] { FResult.ApplyIndexKeyBatch(); });
    FResult.DropIndexKeyBatch();
  }
  TResultKeyBatch(const TResultKeyBatch&) = delete;
  TResultKeyBatch& operator=(const TResultKeyBatch&) = delete;

  // Puts the result in physical order and starts gathering.
  void Begin() {
    FResult.SetIndexPos(kPhysicalOrderPos);
    FResult.BeginIndexKeyBatch(true);
    FGathering = true;
  }
  // Gives the gathered entries to the indexes and stops gathering.
  void End() {
    FGathering = false;
    FResult.ApplyIndexKeyBatch();
    FResult.DropIndexKeyBatch();
  }
  bool Gathering() const { return FGathering; }

private:
  TDataCursor& FResult;
  bool FGathering = false;
};

} // namespace qorvan
