#pragma once

// The check of one BLOB field's block chain during a table verification or repair: the first block's
// signature, blocks claimed by an earlier chain, each block's length against the BLOB's total length,
// next-block links outside the file or back into a claimed block, and the total against the bytes the
// chain holds. Every finding is one log line naming the physical record and its record ID; a repair
// also mends it (links cut, lengths set, the total set to what the chain holds, or the whole chain
// dropped from the record). Blocks a chain takes are marked in the run's bitmap, so a block is never
// claimed twice. Works on the table's BLOB file, which the caller holds exclusively; raises only the
// file's read errors.

#include "engine/runtime/data_bitmap.h"
#include "engine/storage/blob_file.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qorvan {

class TBlobChainCheck {
public:
  // `log` receives each line; `claimed` holds a bit per block of the file.
  TBlobChainCheck(TBlobFile& file, TBufferCursor* cursor, TDataBitmap& claimed,
                  std::function<void(const std::string&)> log, bool verifyOnly, bool fixSignatures);

  // Checks the chain starting at block `first` of the BLOB whose record field holds `signature`.
  // Returns the first block the record should keep: `first`, or 0 when a repair dropped the chain.
  // `sound` becomes false on any finding.
  int32_t Check(int32_t first, int32_t signature, int32_t recordNumber, int32_t recordID, bool& sound);

  // The ending of a line for record n: " (logical record ID of id)" or, in a repair, with ", error
  // fixed" after the closing parenthesis.
  std::string Ending(int32_t recordNumber, int32_t recordID) const;

private:
  TBlobFile& FFile;
  TBufferCursor* FCursor;
  TDataBitmap& FClaimed;
  std::function<void(const std::string&)> FLog;
  bool FVerifyOnly;
  bool FFixSignatures;
};

} // namespace qorvan
