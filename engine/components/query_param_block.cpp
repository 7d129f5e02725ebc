// The parameter block: packing a collection for the engine and rebuilding one from a block.

#include "engine/components/engine_mappings.h"
#include "engine/components/query_params.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "platform/data/db_error.h"

#include <cstring>

namespace qorvan {

using namespace platform; // field type names
using platform::TVariant;

namespace {

// Counted in bytes of the converted name: packing cuts longer names here, so parameters that
// differ only beyond this point get equal names in the block and are told apart by FieldNum.
constexpr size_t kMaxNameLength = 60;

} // namespace

// Several parameter types share one engine type, so a trip through a block can change the type:
// ftWideString comes back as ftString, ftFmtMemo as ftMemo and ftTypedBinary as ftBlob. A type
// without a case gives dtUnknown.
void ParamEngineType(TFieldType type, uint8_t& dataType, uint8_t& subType) {
  subType = stPlain;
  switch (type) {
  case ftString:
  case ftWideString:
    dataType = dtString;
    return;
  case ftFixedChar:
    dataType = dtString;
    subType = stFixedChar;
    return;
  case ftGuid:
    dataType = dtString;
    subType = stGuid;
    return;
  case ftBlob:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
    dataType = dtBlob;
    return;
  case ftMemo:
  case ftFmtMemo:
    dataType = dtBlob;
    subType = stMemo;
    return;
  case ftGraphic:
    dataType = dtBlob;
    subType = stGraphic;
    return;
  case ftSmallint:
    dataType = dtSmallInt;
    return;
  case ftWord:
    dataType = dtWord;
    return;
  case ftInteger:
    dataType = dtInteger;
    return;
  case ftAutoInc:
    dataType = dtInteger;
    subType = stAutoInc;
    return;
  case ftBoolean:
    dataType = dtBoolean;
    return;
  case ftFloat:
    dataType = dtFloat;
    return;
  case ftCurrency:
    dataType = dtFloat;
    subType = stMoney;
    return;
  case ftBCD:
    dataType = dtBcd;
    return;
  case ftDate:
    dataType = dtDate;
    return;
  case ftTime:
    dataType = dtTime;
    return;
  case ftDateTime:
    dataType = dtTimeStamp;
    return;
  case ftBytes:
    dataType = dtBytes;
    return;
  case ftVarBytes:
    dataType = dtVarBytes;
    return;
  case ftLargeint:
    dataType = dtLargeInt;
    return;
  default:
    dataType = dtUnknown;
  }
}

namespace {

// The parameter type of an engine type, the reverse of ParamEngineType.
TFieldType ParamFieldType(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
  case dtString:
    return subType == stFixedChar ? ftFixedChar : subType == stGuid ? ftGuid : ftString;
  case dtBlob:
    return subType == stMemo ? ftMemo : subType == stGraphic ? ftGraphic : ftBlob;
  case dtSmallInt:
    return ftSmallint;
  case dtWord:
    return ftWord;
  case dtInteger:
    return subType == stAutoInc ? ftAutoInc : ftInteger;
  case dtBoolean:
    return ftBoolean;
  case dtFloat:
    return subType == stMoney ? ftCurrency : ftFloat;
  case dtBcd:
    return ftBCD;
  case dtDate:
    return ftDate;
  case dtTime:
    return ftTime;
  case dtTimeStamp:
    return ftDateTime;
  case dtBytes:
    return ftBytes;
  case dtVarBytes:
    return ftVarBytes;
  case dtLargeInt:
    return ftLargeint;
  default:
    return ftUnknown;
  }
}

} // namespace

// The definitions are handed out as bare pointers that this block still owns, so the block must
// outlive every use of the result.
TStatementParameters TParamBlock::Parameters() const {
  TStatementParameters parameters;
  parameters.Definitions.reserve(Definitions.size());
  for (const auto& definition : Definitions)
    parameters.Definitions.push_back(definition.get());
  parameters.RecordBuffer = RecordBuffer;
  return parameters;
}

// Works in two passes: the first fixes each slot's size and the total, the second fills a buffer
// that no longer grows, so pointers into it stay valid. With inline sizes 4 and 8 the total is 5 +
// 9 = 14 bytes, and the slots start at offsets 0 and 5.
TParamBlock TQORVANParams::PackParamBlock() {
  TParamBlock block;
  const int count = Count();
  if (count > TParamBlock::kMaxParameters)
    DatabaseError("A parameter block holds at most 1024 parameters", FOwner);
  if (count == 0)
    return block;

  // Size pass: every slot is a null flag and its value; the whole must fit 16-bit offsets.
  std::vector<int> sizes(static_cast<size_t>(count));
  std::vector<bool> asBlob(static_cast<size_t>(count));
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    TQORVANParam& param = Items(i);
    const TFieldType type = param.DataType();
    const int size = param.GetDataSize(); // refuses untyped and unsupported parameters
    // A text's size counts its terminator, hence the - 1; a text of exactly kMaxInlineParamText
    // bytes still stays inline.
    const bool longText = IsParamTextType(type) && static_cast<size_t>(size - 1) > kMaxInlineParamText;
    asBlob[static_cast<size_t>(i)] = longText || IsParamBlobType(type);
    // A blob costs the same few bytes whatever its length, because the slot holds only a length
    // and an address.
    sizes[static_cast<size_t>(i)] = asBlob[static_cast<size_t>(i)] ? TParamBlock::kBlobRefSize : size;
    total += static_cast<size_t>(sizes[static_cast<size_t>(i)]) + 1;
    // Checked on every turn, before anything is allocated; the 16-bit casts of slot size and
    // offset in the second pass rely on it.
    if (sizes[static_cast<size_t>(i)] > TParamBlock::kMaxBufferSize || total > TParamBlock::kMaxBufferSize)
      DatabaseError("The parameters need more than 65535 bytes", FOwner);
  }
  // The zero fill is what marks a null parameter: its flag and value are never written below.
  block.RecordBuffer.assign(total, 0);

  // Definition pass.
  size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    TQORVANParam& param = Items(i);
    const TFieldType type = param.DataType();
    const size_t slot = static_cast<size_t>(sizes[static_cast<size_t>(i)]);
    auto definition = std::make_unique<TFieldDefinition>();
    definition->FieldNum = static_cast<uint16_t>(i + 1);
    definition->FieldName = ToCore(Own(i).Name()).substr(0, kMaxNameLength);
    ParamEngineType(type, definition->DataType, definition->SubType);
    // A long text travels as a memo, so unpacking yields ftMemo instead of the original text type.
    if (asBlob[static_cast<size_t>(i)] && IsParamTextType(type)) {
      definition->DataType = dtBlob;
      definition->SubType = stMemo;
    }
    definition->DataSize = static_cast<uint16_t>(slot);
    definition->DataDecimals = definition->DataType == dtBcd ? 4 : 0;
    definition->Offset = static_cast<uint16_t>(offset);
    uint8_t* flag = block.RecordBuffer.data() + offset;
    uint8_t* value = flag + 1;
    if (!param.IsNull()) {
      if (asBlob[static_cast<size_t>(i)]) {
        const int length = param.GetDataSize() - (IsParamTextType(type) ? 1 : 0);
        // The bytes live in their own heap string because the slot stores their address: growing
        // Blobs moves the pointers to the strings, not the strings themselves.
        auto bytes = std::make_unique<std::string>(static_cast<size_t>(length), '\0');
        if (length > 0) {
          // One byte more than the length leaves room for a text's terminator, which is then not
          // copied: "abc" has size 4 and length 3.
          std::vector<uint8_t> scratch(static_cast<size_t>(length) + 1);
          param.GetData(scratch.data());
          std::memcpy(bytes->data(), scratch.data(), static_cast<size_t>(length));
        }
        // Slot layout after the flag: four bytes of length, then the raw address, null for an
        // empty value. The address has meaning only in this process and while the block lives.
        PutFixed32(value, static_cast<uint32_t>(length));
        const uint8_t* address = length > 0 ? reinterpret_cast<const uint8_t*>(bytes->data()) : nullptr;
        std::memcpy(value + 4, &address, sizeof address);
        block.Blobs.push_back(std::move(bytes));
      } else if (slot > 0) {
        param.GetData(value);
      }
      // An inline text loses its trailing spaces unless it is stFixedChar, and one left empty is
      // flagged null: "ab  " becomes "ab" with flag 1, while "  " gets flag 0. Long texts were
      // retyped to dtBlob above, so they keep their spaces, and an empty blob that is not null
      // keeps flag 1.
      if (definition->DataType == dtString) {
        size_t length = std::strlen(reinterpret_cast<const char*>(value));
        if (definition->SubType != stFixedChar)
          while (length > 0 && value[length - 1] == ' ')
            value[--length] = 0;
        *flag = length > 0 ? 1 : 0;
      } else {
        *flag = 1;
      }
    }
    block.Definitions.push_back(std::move(definition));
    offset += slot + 1;
  }
  return block;
}

// Replaces the whole collection with one parameter per definition, in block order. Blob bytes are
// read through the addresses in the slots, so their owner must still be alive during the call.
void TQORVANParams::UnpackParamBlock(const TStatementParameters& block) {
  Clear();
  const std::span<const uint8_t> buffer = block.RecordBuffer;
  for (const TFieldDefinition* definition : block.Definitions) {
    if (definition == nullptr)
      DatabaseError("Invalid parameter block", FOwner);
    TQORVANParam& param = Add();
    param.SetName(FromCore(definition->FieldName));
    const TFieldType type = ParamFieldType(definition->DataType, definition->SubType);
    // Set before the null test, so that a null parameter still gets its type.
    param.SetDataType(type);
    const bool blob = definition->DataType == dtBlob;
    // Unlike in packing, slot here includes the flag byte: a value of DataSize 4 gives 5, and at
    // offset 5 it needs a buffer of at least 10 bytes.
    const size_t slot = 1 + (blob ? static_cast<size_t>(TParamBlock::kBlobRefSize) : definition->DataSize);
    if (definition->Offset + slot > buffer.size())
      DatabaseError("Invalid parameter block", FOwner);
    const uint8_t* flag = buffer.data() + definition->Offset;
    // Tested before the type, so a null of unknown type is accepted and only an actual value of
    // unknown type is refused.
    if (*flag == 0) {
      param.Clear();
      continue;
    }
    if (type == ftUnknown)
      DatabaseErrorFmt(msg::FieldTypeUnknown, param.Name(), FOwner);
    if (blob) {
      const uint32_t length = GetFixed32(flag + 1);
      const uint8_t* bytes = nullptr;
      // Copied bytewise because the address sits at no particular alignment within the buffer.
      std::memcpy(&bytes, flag + 5, sizeof bytes);
      if (length > 0 && bytes == nullptr)
        DatabaseError("Invalid parameter block", FOwner);
      param.SetBlobData(bytes, length);
      continue;
    }
    // Bytes may contain zeros and have no terminator to stop at, so the full slot after the flag
    // is taken as the value.
    if (type == ftBytes || type == ftVarBytes) {
      param.SetValue(TVariant::Bytes(std::string(reinterpret_cast<const char*>(flag + 1), slot - 1)));
      continue;
    }
    // Texts are read up to their terminator: give them one inside the slot.
    std::vector<uint8_t> value(flag + 1, flag + slot);
    value.push_back(0);
    param.SetData(value.data());
  }
}

} // namespace qorvan
