#include "engine/storage/blob_file_format.h"

#include "engine/runtime/coding.h"

#include <cstring>

namespace qorvan {

void EncodeBlobHeader(const TBlobHeader& h, uint8_t* dst) {
  using namespace blob_header;
  std::memset(dst, 0, kSize);
  PutInt32(dst + kUpdateStamp, h.UpdateStamp);
  dst[kVersionNum] = h.VersionNum;
  std::memcpy(dst + kFileSignature, h.FileSignature.data(), h.FileSignature.size());
  PutInt32(dst + kNextFreeBlock, h.NextFreeBlock);
  PutInt32(dst + kNextEndingBlock, h.NextEndingBlock);
  dst[kIsDirty] = h.IsDirty ? 1 : 0;
}

TBlobHeader DecodeBlobHeader(const uint8_t* src) {
  using namespace blob_header;
  TBlobHeader h;
  h.UpdateStamp = GetInt32(src + kUpdateStamp);
  h.VersionNum = src[kVersionNum];
  std::memcpy(h.FileSignature.data(), src + kFileSignature, h.FileSignature.size());
  h.NextFreeBlock = GetInt32(src + kNextFreeBlock);
  h.NextEndingBlock = GetInt32(src + kNextEndingBlock);
  h.IsDirty = src[kIsDirty] != 0;
  return h;
}

void EncodeBlockHeader(const TBlockHeader& h, uint8_t* dst) {
  using namespace block_header;
  PutInt32(dst + kPrevNumber, h.PrevNumber);
  PutInt32(dst + kNextNumber, h.NextNumber);
  PutFixed16(dst + kLength, h.Length);
  PutInt32(dst + kSignature, h.Signature);
  PutInt32(dst + kTotalLength, h.TotalLength);
}

TBlockHeader DecodeBlockHeader(const uint8_t* src) {
  using namespace block_header;
  TBlockHeader h;
  h.PrevNumber = GetInt32(src + kPrevNumber);
  h.NextNumber = GetInt32(src + kNextNumber);
  h.Length = GetFixed16(src + kLength);
  h.Signature = GetInt32(src + kSignature);
  h.TotalLength = GetInt32(src + kTotalLength);
  return h;
}

} // namespace qorvan
