// The parameter block codec of the statement and server-procedure requests, both ends.

#include "engine/core/remote_parameter_block.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"

#include <array>
#include <cstring>

namespace qorvan {

namespace remote_parameter_block {

// Converts parameter values between a record buffer in memory and the values of a request or reply
// body. Packing writes the count, then every definition, then every value, and unpacking reads
// them in that same order. Unpacking and copying both build their result through Add, the one
// place that assigns offsets, sizes slots and takes ownership of BLOB bytes. A value of the wrong
// size or a refused definition raises, so the caller never receives a half-built block.
constexpr size_t kDefinitionSize = 768;
constexpr size_t kBlobWireSlot = 9;

[[noreturn]] void RaiseBadValue() {
  RaiseError(QORVAN_UNCOMPRESS);
}

[[noreturn]] void RaiseRefused() {
  RaiseError(QORVAN_REMOTEINVREQUEST);
}

// The size a value of a fixed-size type must have; 0 for types whose size the definition chooses.
uint16_t FixedSize(uint8_t dataType) {
  switch (dataType) {
  case dtString:
  case dtBytes:
  case dtVarBytes:
  case dtBlob:
    return 0;
  default:
    return FieldDataSize(dataType, stPlain, 0);
  }
}

// The four types named here have no fixed size, so FixedSize returns 0 for them as well; for any
// other type a 0 means it cannot be served.
bool KnownType(uint8_t dataType) {
  return dataType == dtString || dataType == dtBytes || dataType == dtVarBytes || dataType == dtBlob ||
         FixedSize(dataType) != 0;
}

} // namespace remote_parameter_block

// The incoming Offset is ignored and replaced by the end of the buffer. A first parameter of
// DataSize 4 takes bytes 0 to 4, so the next one gets Offset 5.
void TParameterBlock::Add(TFieldDefinition definition, bool present, const void* bytes, size_t count) {
  const bool blob = definition.DataType == dtBlob;
  // A BLOB slot holds a size and an address, whatever DataSize the caller's definition had.
  if (blob)
    definition.DataSize = kBlobSlotSize;
  definition.Offset = static_cast<uint16_t>(RecordBuffer.size());
  const size_t slot = size_t{1} + definition.DataSize;
  // Checked before anything grows, so a refusal leaves the block as it was. The byte cap also
  // keeps each Offset within its 16 bits.
  if (Definitions.size() >= static_cast<size_t>(kMaxParameters) || RecordBuffer.size() + slot > kMaxSlotBytes)
    remote_parameter_block::RaiseRefused();
  RecordBuffer.resize(RecordBuffer.size() + slot, 0);
  // Taken after the resize, which may move the buffer.
  uint8_t* value = RecordBuffer.data() + definition.Offset;
  value[0] = present ? 1 : 0;
  if (blob) {
    auto contents = std::make_unique<std::vector<uint8_t>>();
    // An absent BLOB keeps no contents even when bytes are passed, so its stored size is 0.
    if (present && bytes != nullptr)
      contents->assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
    PutFixed32(value + 1, static_cast<uint32_t>(contents->size()));
    const uint8_t* address = contents->data();
    // The slot is not aligned for a pointer, hence the memcpy. The address stays good when Blobs
    // grows because each contents vector is held through its own unique_ptr and is not changed
    // afterwards.
    std::memcpy(value + 5, &address, sizeof address);
    Blobs.push_back(std::move(contents));
  } else if (bytes != nullptr) {
    std::memcpy(value + 1, bytes, std::min<size_t>(count, definition.DataSize));
  }
  // The last byte of the slot is overwritten: with DataSize 21 a text keeps at most 20 bytes
  // before its terminator.
  if (definition.DataType == dtString && definition.DataSize > 0)
    value[definition.DataSize] = 0;
  Definitions.push_back(std::move(definition));
}

void PackParameterBlock(TFrameBuilder& body, const std::vector<const TFieldDefinition*>& definitions,
                        const uint8_t* recordBuffer, size_t recordSize) {
  using namespace remote_parameter_block;
  // Only the count is written here; the reader then expects neither definitions nor values.
  if (recordBuffer == nullptr || recordSize == 0 || definitions.empty()) {
    body.PackWord(0);
    return;
  }
  if (definitions.size() > static_cast<size_t>(TParameterBlock::kMaxParameters))
    RaiseRefused();
  body.PackWord(static_cast<uint16_t>(definitions.size()));
  std::array<uint8_t, kDefinitionSize> block{};
  for (const TFieldDefinition* definition : definitions) {
    if (definition == nullptr)
      RaiseRefused();
    block.fill(0);
    EncodeFieldDefinition(*definition, block.data());
    body.Pack(block.data(), block.size());
  }
  for (const TFieldDefinition* definition : definitions) {
    const bool blob = definition->DataType == dtBlob;
    const size_t slot = 1 + (blob ? size_t{TParameterBlock::kBlobSlotSize} : definition->DataSize);
    // The slot must lie wholly inside the buffer before its flag, size or address is read.
    if (size_t{definition->Offset} + slot > recordSize)
      RaiseRefused();
    const uint8_t* value = recordBuffer + definition->Offset;
    if (!blob) {
      body.Pack(value, slot);
      continue;
    }
    const bool present = value[0] == 1;
    // An absent BLOB is sent with size 0 and an empty contents value, because the reader takes two
    // values for every BLOB.
    const uint32_t size = present ? GetFixed32(value + 1) : 0;
    const uint8_t* bytes = nullptr;
    std::memcpy(&bytes, value + 5, sizeof bytes);
    if (size > 0 && bytes == nullptr)
      RaiseRefused();
    // The last 4 bytes stay zero; the address in this process is not sent.
    std::array<uint8_t, kBlobWireSlot> wire{};
    wire[0] = present ? 1 : 0;
    PutFixed32(wire.data() + 1, size);
    body.Pack(wire.data(), wire.size());
    body.Pack(bytes, size);
  }
}

// The pointers refer to the elements of Definitions, so adding a parameter or destroying the block
// invalidates them.
std::vector<const TFieldDefinition*> TParameterBlock::DefinitionPointers() const {
  std::vector<const TFieldDefinition*> definitions;
  for (const TFieldDefinition& definition : Definitions)
    definitions.push_back(&definition);
  return definitions;
}

void PackParameterBlock(TFrameBuilder& body, const TParameterBlock& block) {
  PackParameterBlock(body, block.DefinitionPointers(), block.RecordBuffer.data(), block.RecordBuffer.size());
}

TParameterBlock UnpackParameterBlock(TFrameReader& reader) {
  using namespace remote_parameter_block;
  TParameterBlock block;
  const uint16_t count = reader.Word();
  if (count > TParameterBlock::kMaxParameters)
    RaiseRefused();
  // All definitions come before the first value, so they are collected here until the values can
  // be matched to them in order.
  std::vector<TFieldDefinition> definitions;
  definitions.reserve(count);
  for (uint16_t index = 0; index < count; ++index) {
    const std::string_view bytes = reader.Next();
    if (bytes.size() != kDefinitionSize)
      RaiseBadValue();
    TFieldDefinition definition = DecodeFieldDefinition(reinterpret_cast<const uint8_t*>(bytes.data()));
    if (!KnownType(definition.DataType))
      RaiseRefused();
    const uint16_t fixed = FixedSize(definition.DataType);
    // Add copies and pads by DataSize, so a fixed-size type must arrive with exactly its own size,
    // and a text needs at least the byte for its terminator.
    if ((fixed != 0 && definition.DataSize != fixed) ||
        (definition.DataType == dtString && definition.DataSize == 0))
      RaiseRefused();
    definitions.push_back(std::move(definition));
  }
  for (TFieldDefinition& definition : definitions) {
    if (definition.DataType != dtBlob) {
      const std::string_view value = reader.Next();
      if (value.size() != size_t{definition.DataSize} + 1)
        RaiseBadValue();
      const bool present = value[0] == 1;
      // Read before the call, since the definition is moved from in the same argument list.
      const size_t size = definition.DataSize;
      block.Add(std::move(definition), present, value.data() + 1, size);
      continue;
    }
    const std::string_view slot = reader.Next();
    if (slot.size() != kBlobWireSlot)
      RaiseBadValue();
    // The size in the slot must agree with the length of the contents value that follows it.
    const uint32_t size = GetFixed32(reinterpret_cast<const uint8_t*>(slot.data()) + 1);
    const std::string_view contents = reader.Next();
    if (contents.size() != size)
      RaiseBadValue();
    const bool present = slot[0] == 1;
    block.Add(std::move(definition), present, contents.data(), contents.size());
  }
  return block;
}

TParameterBlock CopyParameterBlock(const std::vector<const TFieldDefinition*>& definitions,
                                   const uint8_t* recordBuffer, size_t recordSize) {
  TParameterBlock copy;
  // The source slots may lie in any order or have gaps; the copy places them one after another in
  // definition order.
  for (const TFieldDefinition* definition : definitions) {
    const bool blob = definition->DataType == dtBlob;
    const size_t slot = 1 + (blob ? size_t{TParameterBlock::kBlobSlotSize} : definition->DataSize);
    if (recordBuffer == nullptr || size_t{definition->Offset} + slot > recordSize)
      remote_parameter_block::RaiseRefused();
    const uint8_t* value = recordBuffer + definition->Offset;
    const bool present = value[0] == 1;
    if (!blob) {
      copy.Add(*definition, present, value + 1, definition->DataSize);
      continue;
    }
    const uint8_t* bytes = nullptr;
    std::memcpy(&bytes, value + 5, sizeof bytes);
    // Add duplicates the bytes, so the copy does not depend on the source's BLOB memory.
    copy.Add(*definition, present, bytes, bytes != nullptr ? GetFixed32(value + 1) : 0);
  }
  return copy;
}

} // namespace qorvan
