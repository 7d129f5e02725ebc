#pragma once

// The parameter block as it travels in a statement's execute request and both ways of a server
// procedure call:
//   count (Word) | count x field definition (768 bytes each) | count x value
// A value is DataSize + 1 bytes (null flag 1 = present, then the value) for every type but BLOB; a
// BLOB value is 9 bytes (flag, 32-bit size, 4 bytes without meaning) followed by one more value of
// exactly size bytes, the contents.
//
// In memory a block is laid out as a statement reads it: each definition's Offset is the running sum
// of the slots before it, a slot is DataSize + 1 bytes, and a BLOB slot holds the flag, the 32-bit size
// and the address of its bytes (kept in Blobs). Offsets and sizes that arrive are never trusted: the
// reader lays the slots out again, holds each value to its type's size, ends texts and caps the counts
// and the slot bytes (15002 for a value of the wrong size, 11308 for a count or type it cannot serve).

#include "engine/core/remote_frame.h"
#include "engine/storage/data_file_format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorvan {

struct TParameterBlock {
  static constexpr int32_t kMaxParameters = 1024;
  static constexpr int32_t kMaxSlotBytes = 65535;
  // flag, 32-bit size, address.
  static constexpr uint16_t kBlobSlotSize = 4 + sizeof(const uint8_t*);

  std::vector<TFieldDefinition> Definitions;
  std::vector<uint8_t> RecordBuffer;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> Blobs;

  // Appends a parameter: its null flag and its value (the contents for a BLOB; a shorter value is
  // padded with zeros, a text always ends within its slot).
  void Add(TFieldDefinition definition, bool present, const void* bytes, size_t count);
  // The definitions as the packers and statements take them.
  std::vector<const TFieldDefinition*> DefinitionPointers() const;
};

// Packs `count` parameters whose definitions point into `recordBuffer` (BLOB slots: size and address
// of the bytes in this process). An empty record buffer packs a count of 0.
void PackParameterBlock(TFrameBuilder& body, const std::vector<const TFieldDefinition*>& definitions,
                        const uint8_t* recordBuffer, size_t recordSize);
void PackParameterBlock(TFrameBuilder& body, const TParameterBlock& block);
// Reads a block a peer sent, laid out anew.
TParameterBlock UnpackParameterBlock(TFrameReader& reader);
// A block of its own holding copies of `definitions`' values and BLOB bytes (laid out anew); 11308 for
// a slot outside the record buffer.
TParameterBlock CopyParameterBlock(const std::vector<const TFieldDefinition*>& definitions,
                                   const uint8_t* recordBuffer, size_t recordSize);

} // namespace qorvan
