// The 32 index definitions of an index file: storing, adding and removing them.

#include "engine/index/index_definition_rules.h"
#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/text_routines.h"
#include "engine/storage/field_value_rules.h"

namespace qorvan {

namespace {

[[noreturn]] void RaiseWithIndex(TErrorContext context, uint16_t code, const std::string& indexName,
                                 const std::string& fieldName = std::string()) {
  // The context is taken by value, so filling in the names does not touch the caller's copy.
  context.IndexName = indexName;
  context.FieldName = fieldName;
  RaiseError(code, context);
}

} // namespace

bool IsIndexNameStart(char c) {
  // A plain char may be signed, and a byte such as 200 would then be negative and miss the upper
  // range.
  const auto b = static_cast<uint8_t>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
}

bool SameIndexName(std::string_view a, std::string_view b) {
  return CompareTextIgnoreCase(TrimBlanks(a), TrimBlanks(b)) == 0;
}

void TIndexFile::SetIndexDefinition(uint8_t indexPos, const TIndexDefinition& definition) {
  // Waiting entries are dealt with before the slot changes, while the definition they were queued
  // under is still in force. The other methods that change definitions start the same way.
  InsertWaitingEntries();
  if (indexPos >= kIndexSlots)
    BufferCorruptError();
  TIndexDefinition& slot = FIndexDefinitions[indexPos];
  // A name that is too long is cut, and the stored length is taken from the cut text so that the
  // two agree.
  slot.IndexName = definition.IndexName.substr(0, kMaxIndexNameLength);
  slot.IndexNameLength = static_cast<uint8_t>(slot.IndexName.size());
  slot.KeySize = definition.KeySize;
  slot.KeyDescending = definition.KeyDescending;
  slot.KeyCaseInsensitive = definition.KeyCaseInsensitive;
  slot.KeyUnique = definition.KeyUnique;
  slot.KeyCompressionType = definition.KeyCompressionType;
  slot.NoKeyStatistics = definition.NoKeyStatistics;
  slot.KeyFieldCount = definition.KeyFieldCount;
  slot.KeyFields = definition.KeyFields;
  slot.KeyDescendingFields = definition.KeyDescendingFields;
  slot.IndexChanged = false;
  // A root page of 0 leaves the redefined index without a tree. The data root page is not touched
  // here; AddSecondaryIndex clears it itself.
  FHeader.RootPages[indexPos] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

void TIndexFile::UpdateIndexDefinition(uint8_t indexPos, const TIndexDefinition& definition) {
  InsertWaitingEntries();
  if (indexPos >= kIndexSlots)
    BufferCorruptError();
  // Only the name and the field lists change; the key size, field count, flags and root page stay,
  // so the existing tree remains in use. The new lists must therefore describe keys of the same
  // layout. The header is unchanged and not marked dirty.
  TIndexDefinition& slot = FIndexDefinitions[indexPos];
  slot.IndexName = definition.IndexName.substr(0, kMaxIndexNameLength);
  slot.IndexNameLength = static_cast<uint8_t>(slot.IndexName.size());
  slot.KeyFields = definition.KeyFields;
  slot.KeyDescendingFields = definition.KeyDescendingFields;
  FIndexesAreDirty = true;
}

// Names the first key field that is a BLOB, or returns an empty text.
std::string TIndexFile::BlobKeyField(const TIndexDefinition& definition) const {
  // Without a field lookup the types cannot be checked, and the empty result then reads as "no
  // BLOB found".
  if (!FFieldLookup)
    return std::string();
  // The first bound keeps the loop inside KeyFields even if KeyFieldCount is too large.
  for (int i = 0; i < kMaxKeyFields && i < definition.KeyFieldCount; ++i) {
    const TFieldDefinition* field = FFieldLookup(definition.KeyFields[i]);
    if (field && field->DataType == dtBlob)
      return field->FieldName;
  }
  return std::string();
}

TKeyFieldCheck CheckKeyField(uint16_t fieldNum, bool textIndex, const TFieldLookup& lookup) {
  TKeyFieldCheck check;
  if (!textIndex && fieldNum == kRecordIDField) {
    // Four bytes of record number and the not-null byte. In a text index the pseudo-fields skip
    // these branches and must pass the lookup like other numbers.
    check.Bytes = 5;
    return check;
  }
  if (!textIndex && fieldNum == kRecordHashField) {
    check.Bytes = 17;
    return check;
  }
  check.Field = lookup ? lookup(fieldNum) : nullptr;
  // A field that carries another number than the one asked for counts as not found. Field is then
  // null, while kWrongType keeps it set, which ComputeIndexKeySize needs to name the field in its
  // error.
  if (!check.Field || check.Field->FieldNum != fieldNum) {
    check.Field = nullptr;
    check.Result = TKeyFieldCheck::kNoField;
    return check;
  }
  const bool text = check.Field->DataType == dtString ||
                    (check.Field->DataType == dtBlob && check.Field->SubType == stMemo);
  // A memo passes for a text index but fails elsewhere, because there each kind of BLOB is
  // refused.
  if (textIndex ? !text : check.Field->DataType == dtBlob) {
    check.Result = TKeyFieldCheck::kWrongType;
    return check;
  }
  check.Bytes = GetFieldKeySize(*check.Field) + 1;
  return check;
}

void ComputeIndexKeySize(TIndexDefinition& definition, bool primary, const TFieldLookup& lookup,
                         int32_t indexPageSize, TErrorContext context) {
  context.IndexName = primary ? "Primary" : definition.IndexName;
  int sum = 0;
  int count = 0;
  // The list ends at its first zero or when it is full. The KeyFieldCount passed in is not used;
  // it is replaced by the count found here.
  while (count < kMaxKeyFields && definition.KeyFields[static_cast<size_t>(count)] != 0) {
    const TKeyFieldCheck check =
        CheckKeyField(definition.KeyFields[static_cast<size_t>(count)], false, lookup);
    if (check.Result == TKeyFieldCheck::kNoField) {
      // There is no field to take a name from, so the error carries the number instead.
      context.FieldName = std::to_string(definition.KeyFields[static_cast<size_t>(count)]);
      RaiseError(QORVAN_INVALIDIDXDESC, context);
    }
    if (check.Result == TKeyFieldCheck::kWrongType) {
      context.FieldName = check.Field->FieldName;
      RaiseError(QORVAN_SEARCHCOLREQD, context);
    }
    sum += check.Bytes;
    ++count;
  }
  // An empty list would give keys of no bytes, for a primary index too.
  if (sum == 0 || sum > MaxKeyFieldBytes(indexPageSize))
    RaiseError(QORVAN_INVALIDKEY, context);
  // The record number is added after the limit check and does not count against it. A field with a
  // key size of 4 gives 5 bytes, RecordID another 5, and the 4 here make a KeySize of 14.
  if (!primary && !definition.KeyUnique)
    sum += 4;
  // The definition is written only after all checks, so a raised error leaves it as it was.
  definition.KeySize = static_cast<uint16_t>(sum);
  definition.KeyFieldCount = static_cast<uint8_t>(count);
}

void TIndexFile::AddPrimaryIndex(const TIndexDefinition& definition) {
  InsertWaitingEntries();
  const TIndexDefinition& current = FIndexDefinitions[kPrimaryIndexPos];
  // A key size of 0 means there is no primary index yet. An automatic one may be replaced; any
  // other has to be deleted first.
  if (current.KeySize != 0 && !AutoPrimaryIndex())
    RaiseWithIndex(ErrorContext(), QORVAN_PRIMARYKEYREDEFINE, "Primary");
  if (definition.KeyFieldCount > kMaxKeyFields)
    RaiseWithIndex(ErrorContext(), QORVAN_INDEXLIMIT, "Primary");
  const std::string blobField = BlobKeyField(definition);
  if (!blobField.empty())
    RaiseWithIndex(ErrorContext(), QORVAN_SEARCHCOLREQD, "Primary", blobField);
  TIndexDefinition& slot = FIndexDefinitions[kPrimaryIndexPos];
  // The primary index is stored without a name, and it is unique whatever the given definition
  // says.
  slot.IndexName.clear();
  slot.IndexNameLength = 0;
  slot.KeySize = definition.KeySize;
  slot.KeyDescending = definition.KeyDescending;
  slot.KeyCaseInsensitive = definition.KeyCaseInsensitive;
  slot.KeyUnique = true;
  slot.KeyCompressionType = definition.KeyCompressionType;
  slot.NoKeyStatistics = definition.NoKeyStatistics;
  slot.KeyFieldCount = definition.KeyFieldCount;
  slot.KeyFields = definition.KeyFields;
  slot.KeyDescendingFields = definition.KeyDescendingFields;
  FHeader.RootPages[kPrimaryIndexPos] = 0;
  FHeader.DataRootPages[kPrimaryIndexPos] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition& definition) {
  InsertWaitingEntries();
  const std::string& name = definition.IndexName;
  if (FHeader.IndexCount >= kMaxSecondaryIndexes || definition.KeyFieldCount > kMaxKeyFields)
    RaiseWithIndex(ErrorContext(), QORVAN_INDEXLIMIT, name);
  // The empty name is tested before its first character, so that it gets its own error code and
  // not the one for an invalid name.
  if (name.empty())
    RaiseWithIndex(ErrorContext(), QORVAN_INDEXNAMEREQUIRED, name);
  if (!IsIndexNameStart(name[0]))
    RaiseWithIndex(ErrorContext(), QORVAN_INVALIDINDEXNAME, name);
  // Secondary indexes fill positions 1 to IndexCount without gaps, which DeleteIndex preserves
  // when it closes up the list. The next free position is therefore IndexCount + 1.
  for (int pos = 1; pos <= FHeader.IndexCount; ++pos)
    if (SameIndexName(FIndexDefinitions[pos].IndexName, name))
      RaiseWithIndex(ErrorContext(), QORVAN_INDEXEXISTS, name);
  const std::string blobField = BlobKeyField(definition);
  if (!blobField.empty())
    RaiseWithIndex(ErrorContext(), QORVAN_SEARCHCOLREQD, name, blobField);
  const uint8_t pos = static_cast<uint8_t>(FHeader.IndexCount + 1);
  FHeader.IndexCount = pos;
  // SetIndexDefinition resets IndexChanged, so the slot's flag is saved and put back around the
  // call.
  const bool changed = FIndexDefinitions[pos].IndexChanged;
  SetIndexDefinition(pos, definition);
  FIndexDefinitions[pos].IndexChanged = changed;
  FHeader.RootPages[pos] = 0;
  FHeader.DataRootPages[pos] = 0;
}

void TIndexFile::DeleteIndex(uint8_t indexPos, bool adjustIndexDefinitions) {
  InsertWaitingEntries();
  if (indexPos >= kIndexSlots)
    BufferCorruptError();
  if (adjustIndexDefinitions && indexPos >= 1 && indexPos <= kMaxSecondaryIndexes) {
    // Later definitions move down together with both of their root pages, so each index keeps its
    // own tree. Deleting position 2 of 4 moves 3 to 2 and 4 to 3 and leaves a count of 3.
    // Positions above the deleted one change, so numbers held by callers must be renewed.
    for (int pos = indexPos; pos < kMaxSecondaryIndexes; ++pos) {
      FIndexDefinitions[pos] = FIndexDefinitions[pos + 1];
      FHeader.RootPages[pos] = FHeader.RootPages[pos + 1];
      FHeader.DataRootPages[pos] = FHeader.DataRootPages[pos + 1];
    }
    // The last slot has no successor to copy from and would otherwise remain as a duplicate.
    FIndexDefinitions[kMaxSecondaryIndexes] = TIndexDefinition();
    FHeader.RootPages[kMaxSecondaryIndexes] = 0;
    FHeader.DataRootPages[kMaxSecondaryIndexes] = 0;
    if (FHeader.IndexCount > 0)
      --FHeader.IndexCount;
  } else if (indexPos != kPrimaryIndexPos || !AutoPrimaryIndex()) {
    // Without closing up the list, the slot keeps its definition and loses only its root page, so
    // the positions of other indexes hold.
    FHeader.RootPages[indexPos] = 0;
    if (indexPos == kPrimaryIndexPos) {
      // Deleting a primary index puts the automatic definition back in its slot; an automatic one
      // is already in place and skips this branch.
      FIndexDefinitions[kPrimaryIndexPos] = AutoPrimaryIndexDefinition();
    }
  }
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

bool TIndexFile::IndexExists(const std::string& newName) const {
  // The count is capped so that a value that is too large cannot lead the loop past the slots.
  const int last = std::min<int>(FHeader.IndexCount, kMaxSecondaryIndexes);
  // The search starts at 0 and so includes the primary index. As that one is stored without a
  // name, an empty `newName` matches it.
  for (int pos = 0; pos <= last; ++pos)
    if (CompareTextIgnoreCase(FIndexDefinitions[pos].IndexName, newName) == 0)
      return true;
  return false;
}

} // namespace qorvan
