// The block chain check of a verification or repair (blob_chain_check.h).

#include "engine/tables/blob_chain_check.h"

#include <algorithm>

namespace qorvan {

namespace {

const char* const kOffsetLine = "Invalid BLOB offset in BLOB file for physical record # ";
const char* const kBlockSizeLine = "Invalid block size in BLOB file for physical record # ";
const char* const kPointerLine = "Invalid intra-block pointer in BLOB file for physical record # ";
const char* const kLoopLine = "Recursive intra-block pointer in BLOB file for physical record # ";
const char* const kSizeLine = "BLOB size mismatch in BLOB file for physical record # ";

// A block of the file held for the time of one step; released (and written when changed) at the end.
class THeldBlock {
public:
  THeldBlock(TBlobFile& file, TBufferCursor* cursor, int32_t number, int32_t readAhead) : FFile(file) {
    TBuffer* buffer = nullptr;
    file.GetBuffer(cursor, 0, number, readAhead > 1, 1, buffer);
    FBlock = static_cast<TBlock*>(buffer);
  }
  // Each step holds its block in a scope of its own, so the block goes back to the cache on every
  // way out, a raised read error included.
  ~THeldBlock() { FFile.PutBuffer(FBlock); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;
  TBlock* operator->() const { return FBlock; }

private:
  TBlobFile& FFile;
  TBlock* FBlock;
};

} // namespace

TBlobChainCheck::TBlobChainCheck(TBlobFile& file, TBufferCursor* cursor, TDataBitmap& claimed,
                                 std::function<void(const std::string&)> log, bool verifyOnly,
                                 bool fixSignatures)
    : FFile(file), FCursor(cursor), FClaimed(claimed), FLog(std::move(log)), FVerifyOnly(verifyOnly),
      FFixSignatures(fixSignatures) {
}

std::string TBlobChainCheck::Ending(int32_t recordNumber, int32_t recordID) const {
  return std::to_string(recordNumber) + " (logical record ID of " + std::to_string(recordID) +
         (FVerifyOnly ? ")" : "), error fixed");
}

// Each block is marked as claimed before the walk moves onto it, so the marks catch links into
// earlier chains as well as links back into this one. Every round that goes on claims one more
// block, which bounds the walk by the size of the file.
int32_t TBlobChainCheck::Check(int32_t first, int32_t signature, int32_t recordNumber, int32_t recordID,
                               bool& sound) {
  const std::string ending = Ending(recordNumber, recordID);
  auto finding = [&](const char* line) {
    sound = false;
    FLog(line + ending);
  };
  const int32_t blocksUsed = FFile.IOBlocksUsed();
  const int32_t blockData = FFile.BufferSize();
  int32_t total = 0;
  {
    THeldBlock head(FFile, FCursor, first, 1);
    // With FFixSignatures a mismatch is no finding: a repair stamps the record's signature on the
    // block and goes on.
    if (head->Signature() != signature) {
      if (!FFixSignatures) {
        finding(kOffsetLine);
        return FVerifyOnly ? first : 0;
      }
      if (!FVerifyOnly)
        head->SetSignature(signature);
    }
    total = head->TotalLength();
    if (!FVerifyOnly)
      head->SetPrevNumber(0);
  }
  if (FClaimed.BitSet(first)) {
    finding(kOffsetLine);
    return FVerifyOnly ? first : 0;
  }
  FClaimed.SetBit(first);
  // A BLOB without data keeps its first block, which stays claimed, and its links are not
  // followed.
  if (total <= 0)
    return first;

  int64_t done = 0;
  int32_t current = first;
  for (;;) {
    THeldBlock block(FFile, FCursor, current, 1);
    if (done < total) {
      // Each block but the last must be full: with 500 data bytes per block and a total of 1,200
      // the expected lengths are 500, 500 and 200. Blocks linked beyond the total are still
      // followed and claimed, but their lengths are not tested.
      const int32_t expected = static_cast<int32_t>(std::min<int64_t>(blockData, total - done));
      if (block->Length() != expected) {
        finding(kBlockSizeLine);
        if (!FVerifyOnly)
          block->SetLength(static_cast<uint16_t>(expected));
      }
    }
    const int32_t next = block->NextNumber();
    if (next == 0)
      break;
    if (next > blocksUsed || next <= 0) {
      finding(kPointerLine);
      if (!FVerifyOnly)
        block->SetNextNumber(0);
      break;
    }
    if (next == current || FClaimed.BitSet(next)) {
      finding(kLoopLine);
      if (!FVerifyOnly)
        block->SetNextNumber(0);
      break;
    }
    FClaimed.SetBit(next);
    // Counts the block being left. The block at which the loop breaks is counted after it, so none
    // is counted twice.
    if (done < total)
      done += block->Length();
    const int64_t remaining = std::max<int64_t>(total - done, 0);
    // The remaining bytes are rounded up to whole blocks: 700 bytes left in blocks of 500 ask for
    // 2.
    THeldBlock following(
        FFile, FCursor, next,
        static_cast<int32_t>(std::min<int64_t>((remaining + blockData - 1) / blockData, blocksUsed)));
    if (!FVerifyOnly)
      following->SetPrevNumber(current);
    current = next;
  }
  {
    THeldBlock last(FFile, FCursor, current, 1);
    if (done < total)
      done += last->Length();
  }
  // A chain cut short ends here: if the second of three 500-byte blocks loses its link, done is
  // 1,000 and a repair lowers a total of 1,200 to that.
  if (done != total) {
    finding(kSizeLine);
    if (!FVerifyOnly) {
      THeldBlock head(FFile, FCursor, first, 1);
      head->SetTotalLength(static_cast<int32_t>(done));
    }
  }
  return first;
}

} // namespace qorvan
