/*
 * Converts the BLOB file header and the 18-byte block headers between their structs and stored
 * bytes, each decoder reading the same offsets its encoder writes.
 */
#include "engine/storage/blob_file_format.h"

#include "engine/runtime/coding.h"

#include <cstring>

namespace qorvan {

using TBlobHeaderPrefix = THeaderPrefixCodec<TBlobHeader, &TBlobHeader::NextFreeBlock,
                                             &TBlobHeader::NextEndingBlock, blob_header::kIsDirty>;

void EncodeBlobHeader(const TBlobHeader& h, uint8_t* dst) {
  // Bytes from 34 on belong to no field, so this is what gives them a value; dst must have room
  // for 512 bytes.
  std::memset(dst, 0, blob_header::kSize);
  TBlobHeaderPrefix::Encode(h, dst);
}

TBlobHeader DecodeBlobHeader(const uint8_t* src) {
  TBlobHeader h;
  TBlobHeaderPrefix::Decode(src, h);
  return h;
}

// The five fields fill the 18 bytes without a gap, so no clearing is needed and block data behind
// the header stays untouched.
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
