#pragma once

// Replies a scripted server sends about a cursor: the cursor information block and the description of
// a table of one integer field "Qtde" (at offset 25 of a 30-byte record) in physical order.

#include "engine/core/remote_frame.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/data_types.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/data_file_format.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qorvan::test {

inline constexpr uint16_t kPeerRecordLength = 30;

// Record 1 of 3, with a bookmark of `bookmarkBytes` bytes.
inline void PackPeerCursorInfo(TFrameBuilder& reply, size_t bookmarkBytes = 4) {
  for (int32_t value : {1, 1, 3, 3, 0})
    reply.PackInt32(value);
  reply.PackDouble(0);
  reply.PackInt32(3);
  std::vector<uint8_t> bookmark(bookmarkBytes, 0);
  reply.Pack(bookmark.data(), bookmark.size());
  reply.PackBool(false);
  reply.PackBool(false);
}

// The table's description with the field's DataSize `fieldSize`; the table password goes to clients
// from 4.16 (`withPassword`).
inline void PackPeerDescription(TFrameBuilder& reply, uint16_t fieldSize = 4, bool withPassword = true) {
  reply.PackBool(false);
  reply.PackBool(false);
  std::vector<uint8_t> block(768, 0);
  TDataHeader header;
  header.VersionNum = 6;
  header.RecordLength = kPeerRecordLength;
  header.FieldCount = 1;
  EncodeDataHeader(header, block.data());
  reply.Pack(block.data(), 512);
  if (withPassword)
    reply.PackString("");
  TFieldDefinition field;
  field.FieldNum = 1;
  field.FieldName = "Qtde";
  field.DataType = dtInteger;
  field.DataSize = fieldSize;
  field.Offset = 25;
  std::fill(block.begin(), block.end(), 0);
  EncodeFieldDefinition(field, block.data());
  reply.Pack(block.data(), 768);
  std::fill(block.begin(), block.end(), 0);
  EncodeIndexHeader(TIndexHeader{}, block.data());
  reply.Pack(block.data(), 512);
  for (int definition = 0; definition < 2; ++definition) { // position 0 and the text index
    std::fill(block.begin(), block.end(), 0);
    EncodeIndexDefinition(TIndexDefinition{}, block.data());
    reply.Pack(block.data(), 768);
  }
  std::fill(block.begin(), block.end(), 0);
  EncodeBlobHeader(TBlobHeader{}, block.data());
  reply.Pack(block.data(), 512);
}

} // namespace qorvan::test
