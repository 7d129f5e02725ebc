// Field and index definition groups and text-index parameters of table requests, both directions.

#include "engine/tables/remote_table_definitions.h"

#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/engine_error.h"

#include <array>

namespace qorvan {

namespace remote_table_definitions {

// A value with a 4-byte length prefix takes at least this much of a request.
constexpr int32_t kValueOverhead = 4;
// A packed definition takes 768 + 4 = 772 bytes; the unpackers divide what is left of a request by
// this to bound a count.
constexpr int32_t kBlockValueSize = static_cast<int32_t>(field_definition::kSize) + kValueOverhead;

// The decoders get a bare pointer without a length, so the size has to be checked here. The
// pointer is a view of the reader's value and owns nothing, so it is decoded at once rather than
// kept.
const uint8_t* NextBlock(TFrameReader& request) {
  const std::string_view value = request.Next();
  if (value.size() != field_definition::kSize)
    RaiseError(QORVAN_UNCOMPRESS);
  return reinterpret_cast<const uint8_t*>(value.data());
}

} // namespace remote_table_definitions

// NextBlock and kBlockValueSize serve both kinds of definition but use the field size only, so a
// difference would break the index side.
static_assert(field_definition::kSize == index_definition::kSize, "both definitions are 768 bytes");

void PackFieldDefinitions(TFrameBuilder& body, const std::vector<TFieldDefinition>& fields) {
  // More than the receiver takes is refused here rather than sent with a count cut to 16 bits.
  if (fields.size() > static_cast<size_t>(remote_table_definitions::kMaxFields))
    RaiseError(QORVAN_REMOTEINVREQUEST);
  body.PackWord(static_cast<uint16_t>(fields.size()));
  std::array<uint8_t, field_definition::kSize> block{};
  for (const TFieldDefinition& field : fields) {
    // One block serves every field; clearing it means that a byte the encoder leaves alone goes
    // out as zero, not as the previous field's value.
    block.fill(0);
    EncodeFieldDefinition(field, block.data(), TDefinitionForm::Full);
    body.Pack(block.data(), block.size());
  }
}

std::vector<TFieldDefinition> UnpackFieldDefinitions(TFrameReader& request) {
  const uint16_t count = request.Word();
  if (count > remote_table_definitions::kMaxFields)
    RaiseError(QORVAN_REMOTEINVREQUEST);
  // Checked before the reserve, so a false count cannot cause a large allocation. Two fields need
  // 1,544 bytes: with 1,543 left the division gives 1, and 2 is refused.
  if (count > request.Remaining() / remote_table_definitions::kBlockValueSize)
    RaiseError(QORVAN_UNCOMPRESS);
  std::vector<TFieldDefinition> fields;
  fields.reserve(count);
  for (uint16_t index = 0; index < count; ++index) {
    fields.push_back(
        DecodeFieldDefinition(remote_table_definitions::NextBlock(request), TDefinitionForm::Full));
    // A pointer never crosses the wire: whatever the bytes said, no tree comes with a definition.
    fields.back().ExpressionTokens = nullptr;
  }
  return fields;
}

void PackIndexDefinition(TFrameBuilder& body, const TIndexDefinition& definition) {
  std::array<uint8_t, index_definition::kSize> block{};
  EncodeIndexDefinition(definition, block.data());
  body.Pack(block.data(), block.size());
}

TIndexDefinition UnpackIndexDefinition(TFrameReader& request) {
  return DecodeIndexDefinition(remote_table_definitions::NextBlock(request));
}

void PackIndexDefinitions(TFrameBuilder& body, int numberOfIndexes, const TIndexDefinitions& indexes) {
  body.PackByte(static_cast<uint8_t>(numberOfIndexes));
  // The number is the last slot, not a count of blocks: 2 sends slots 0, 1 and 2. The loop stops
  // short of slot 31, which follows on its own.
  for (int slot = 0; slot <= numberOfIndexes && slot < kTextIndexPos; ++slot)
    PackIndexDefinition(body, indexes[static_cast<size_t>(slot)]);
  PackIndexDefinition(body, indexes[kTextIndexPos]);
}

int UnpackIndexDefinitions(TFrameReader& request, TIndexDefinitions& indexes) {
  const uint8_t count = request.Byte();
  if (count > remote_table_definitions::kMaxSecondaryIndexes)
    RaiseError(QORVAN_REMOTEINVREQUEST);
  // The primary and the full-text definition come on top of the count: 3 secondary indexes need 5
  // blocks, 3,860 bytes.
  if (count + 2 > request.Remaining() / remote_table_definitions::kBlockValueSize)
    RaiseError(QORVAN_UNCOMPRESS);
  // A refused count leaves the caller's slots as they were; a bad block further on raises after
  // this reset, with the slots only partly filled.
  indexes = TIndexDefinitions{};
  for (int slot = 0; slot <= count; ++slot)
    indexes[static_cast<size_t>(slot)] = UnpackIndexDefinition(request);
  indexes[kTextIndexPos] = UnpackIndexDefinition(request);
  return count;
}

void PackTextIndexOptions(TFrameBuilder& body, const TNewTableOptions& options) {
  if (options.TextIndexStopWords) {
    body.PackInt32(static_cast<int32_t>(options.TextIndexStopWords->size()));
    for (const std::string& word : *options.TextIndexStopWords)
      body.PackString(word);
  } else {
    // An absent list goes as -1 and an empty one as 0, so the receiver can restore the difference.
    body.PackInt32(-1);
  }
  body.PackString(CharSetToStr(options.TextIndexSpaceChars));
  body.PackString(CharSetToStr(options.TextIndexIncludeChars));
}

void UnpackTextIndexOptions(TFrameReader& request, TNewTableOptions& options) {
  const int32_t count = request.Int32();
  // Each word takes at least its length prefix.
  if (count < -1 || count > request.Remaining() / remote_table_definitions::kValueOverhead)
    RaiseError(QORVAN_UNCOMPRESS);
  if (count == -1) {
    options.TextIndexStopWords.reset();
  } else {
    std::vector<std::string> words;
    // The check above has left only counts from 0 up here; a negative one would turn into a huge
    // size in this cast.
    words.reserve(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index)
      words.push_back(request.String());
    options.TextIndexStopWords = std::move(words);
  }
  // Nothing in the layout marks which set is which, so this order must stay the one
  // PackTextIndexOptions writes.
  options.TextIndexSpaceChars = StrToCharSet(request.Next());
  options.TextIndexIncludeChars = StrToCharSet(request.Next());
}

} // namespace qorvan
