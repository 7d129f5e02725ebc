// The parts of a remote cursor's branch that work on the cursor's own state: its index description,
// the definitions the server sent, keys built from records, and its close.

#include "engine/tables/data_cursor.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/remote_cursor.h"

#include <array>

namespace qorvan {

// Answers field and index lookups from the table description that FRemote holds, and turns records
// or ready-made keys into key buffers for its searches and ranges. Each method relies on FRemote
// being set. A missing field or index raises an error, except that the function from
// RemoteFieldLookup returns null; it points into FRemote's field list, so it must not outlive that
// list. RemoteFind and RemoteSetRange do nothing without FKeys or on the full-text index.
TFieldLookup TDataCursor::RemoteFieldLookup() const {
  const std::vector<TFieldDefinition>* fields = FRemote->HasTable() ? &FRemote->Table().Fields : nullptr;
  return [fields](uint16_t number) -> const TFieldDefinition* {
    if (fields)
      for (const TFieldDefinition& field : *fields)
        if (field.FieldNum == number)
          return &field;
    return nullptr;
  };
}

TFieldDefinition& TDataCursor::RemotePhysicalField(int fieldNum) {
  if (FRemote->HasTable()) {
    // The shared description is read-only to cursors: changes go to the cursor's own copies.
    auto& fields = const_cast<std::vector<TFieldDefinition>&>(FRemote->Table().Fields);
    // While the structure is being altered, a field's number need not match its place in the list,
    // so it is searched for. Otherwise the number is a one-based position: field 3 is fields[2].
    if (FAlteringStructure) {
      for (TFieldDefinition& field : fields)
        if (field.FieldNum == fieldNum)
          return field;
    } else if (fieldNum >= 1 && fieldNum <= static_cast<int>(fields.size())) {
      return fields[fieldNum - 1];
    }
  }
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  context.FieldName = std::to_string(fieldNum);
  RaiseError(QORVAN_OUTOFRANGE, context);
}

const TIndexDefinition& TDataCursor::RemoteIndexDefinition(uint8_t indexPos) const {
  if (FRemote->HasTable()) {
    const TRemoteTableInfo& table = FRemote->Table();
    if (indexPos == kTextIndexPos)
      return table.TextIndex;
    if (indexPos < table.Indexes.size())
      return table.Indexes[indexPos];
  }
  TErrorContext context;
  context.TableName = ProperTableName();
  context.DatabaseName = ProperDataDirectoryName();
  RaiseError(QORVAN_INVALIDINDEXNAME, context);
}

bool TDataCursor::RemoteFind(bool keyProvided, const uint8_t* buffer, uint16_t searchFieldCount,
                             bool isSoftSeek, uint16_t partialLength, uint8_t* newRecordBuffer) {
  if (!buffer || !FKeys || FIndexPos == kTextIndexPos)
    return false;
  // A provided key must hold at least FKeySize bytes, as that many are copied whatever
  // searchFieldCount says.
  std::array<uint8_t, kMaxIndexKeySize> key{};
  if (keyProvided)
    std::memcpy(key.data(), buffer, FKeySize);
  else
    FKeys->GetKeyValues(buffer, key.data());
  return FRemote->Find(key.data(), searchFieldCount, isSoftSeek, partialLength, newRecordBuffer);
}

void TDataCursor::RemoteSetRange(bool keysProvided, const uint8_t* beginBuffer, uint16_t beginFieldCount,
                                 const uint8_t* endBuffer, uint16_t endFieldCount) {
  if (!FKeys || FIndexPos == kTextIndexPos)
    return;
  std::array<uint8_t, kMaxIndexKeySize> begin{}, end{};
  auto makeKey = [&](const uint8_t* from, uint8_t* key) {
    // A null bound leaves its key all zeros, yet it is still sent with its field count.
    if (!from)
      return;
    if (keysProvided)
      std::memcpy(key, from, FKeySize);
    else
      FKeys->GetKeyValues(from, key);
  };
  makeKey(beginBuffer, begin.data());
  makeKey(endBuffer, end.data());
  FRemote->SetRange(begin.data(), beginFieldCount, end.data(), endFieldCount);
  // Set last, so an exception from SetRange leaves the flag as it was.
  FRemoteRangeInEffect = true;
}

} // namespace qorvan
