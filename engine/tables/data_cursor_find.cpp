// Find, locate and ranges of a cursor: searches in the current index (exact, over a leading part, or
// the nearest), locating by field values through a matching index or a walk over the visible records,
// key ranges, and placing the cursor on the record another cursor is on.

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/locale_compare.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/key_fills.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace qorvan {

// Builds the key of the record now in FCurrentRecord with the selected index's own description and
// compares it with keyBuffer, so the answer rests on the record's fields and not on the index
// entry the navigator reached. Find and SetToDataCursor pass a compareLength of 0 when the whole
// key has to match.
bool TDataCursor::CompareCurrentRecordToKey(const uint8_t* keyBuffer, uint16_t compareLength) {
  // With no selected index, with both end flags set, or with record number 0 in the buffer, there
  // is no record to build a key from, so nothing matches.
  if (!FKeys || (IsBOF() && IsEOF()) || GetRecordNo(FCurrentRecord.data()) == 0)
    return false;
  std::array<uint8_t, kMaxIndexKeySize> key;
  FKeys->GetKeyValues(FCurrentRecord.data(), key.data());
  return FKeys->CompareKeys(keyBuffer, key.data(), compareLength) == 0;
}

// Positions on the first key not below the search key, reads the record there, and then decides
// whether it counts as a match. The cursor moves even when the result is false.
bool TDataCursor::Find(bool keyProvided, const uint8_t* buffer, uint16_t searchFieldCount, bool isSoftSeek,
                       uint16_t partialLength, uint8_t* newRecordBuffer) {
  if (FRemote)
    return RemoteFind(keyProvided, buffer, searchFieldCount, isSoftSeek, partialLength, newRecordBuffer);
  if (!buffer)
    return false;
  TCursorReadBracket bracket(*this);
  if (!FKeys || FIndexPos == kTextIndexPos)
    return false;
  // Both ways write all FKeySize bytes: clearing the whole array would cost a seek more than its search.
  std::array<uint8_t, kMaxIndexKeySize> key;
  // A provided key must hold at least FKeySize bytes. Otherwise buffer is a whole record and the
  // key is built from its fields.
  if (keyProvided)
    std::memcpy(key.data(), buffer, FKeySize);
  else
    FKeys->GetKeyValues(buffer, key.data());
  bool found;
  uint16_t compareLength = 0;
  // Only part of the key is compared when some fields are left out, when the index is not unique,
  // or when only a partial length is given. On a unique index of three fields, a count of 2
  // compares a leading part, while a count of 3, or 0 without a partial length, needs the whole
  // key.
  const bool leading = (searchFieldCount > 0 && searchFieldCount < FKeyFieldCount) || !FKeyUnique ||
                       (searchFieldCount == 0 && partialLength > 0);
  if (leading) {
    // A count of 0 without a partial length stands for all key fields. With a partial length it
    // stays 0, so only that much of the first field is compared.
    const int fields = searchFieldCount == 0 && partialLength == 0 ? FKeyFieldCount : searchFieldCount;
    compareLength = static_cast<uint16_t>(KeyCompareLength(*FKeys, fields, partialLength));
    // The bytes after the compared part get their lowest values, so the search lands on the first
    // key with this leading part. Values left there from the buffer's other fields could carry it
    // past earlier matches.
    FillKeyLow(*FKeys, key.data(), compareLength,
               DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID())));
    SetToKey(key.data(), true, false);
    const uint8_t* reached = GetCurrentKey();
    // The nearest key may already belong to a higher leading part, so landing on a key is not yet
    // a match.
    found = RecordCount() > 0 && reached && CompareKeys(reached, key.data(), compareLength) == 0;
  } else {
    // The cursor stops on the nearest key not below the search key either way; a soft seek succeeds
    // when there is one.
    const bool exact = SetToKey(key.data(), true, false);
    found = isSoftSeek ? RecordCount() > 0 && GetCurrentKey() != nullptr && !IsEOF() : exact;
  }
  RefreshCurrentRecord(kDirectionForward);
  VerifyCurrentRecord(kDirectionForward);
  // The match so far was on an index key. The record actually read is checked too, because the two
  // calls above may leave the buffer on a record that gives another key. A soft seek accepts
  // whichever record was reached.
  if (found && !isSoftSeek)
    found = CompareCurrentRecordToKey(key.data(), compareLength);
  // The record is copied out even when nothing was found, so callers must go by the result and not
  // by the buffer. The buffer needs room for FRecordSize bytes.
  if (newRecordBuffer)
    std::memcpy(newRecordBuffer, FCurrentRecord.data(), FRecordSize);
  return found;
}

// Takes a record, not a key, and demands its exact key in the selected index. On a miss it returns
// before the current record is refreshed, and newRecordBuffer is left untouched.
bool TDataCursor::ExactFind(const uint8_t* buffer, uint8_t* newRecordBuffer) {
  if (!buffer || !FKeys)
    return false;
  std::vector<uint8_t> key(kMaxIndexKeySize, 0);
  FKeys->GetKeyValues(buffer, key.data());
  if (!SetToExactKey(key.data()))
    return false;
  RefreshCurrentRecord(kDirectionNone);
  if (newRecordBuffer)
    std::memcpy(newRecordBuffer, FCurrentRecord.data(), FRecordSize);
  return true;
}

bool TDataCursor::CompareFind(const uint8_t* buffer, uint16_t searchFieldCount) {
  if (!buffer || !FKeys)
    return false;
  std::vector<uint8_t> key(kMaxIndexKeySize, 0);
  FKeys->GetKeyValues(buffer, key.data());
  bool result;
  if (searchFieldCount > 0 && searchFieldCount < FKeyFieldCount) {
    const uint16_t compareLength = static_cast<uint16_t>(KeyCompareLength(*FKeys, searchFieldCount, 0));
    FillKeyLow(*FKeys, key.data(), compareLength,
               DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID())));
    SetToKey(key.data(), true, false);
    const uint8_t* reached = GetCurrentKey();
    result = RecordCount() > 0 && reached && CompareKeys(reached, key.data(), compareLength) <= 0;
  } else {
    result = SetToKey(key.data(), true, false);
  }
  RefreshCurrentRecord(kDirectionNone);
  return result;
}

// The two sides are not interchangeable: the loops follow the fields of first up to its first 0,
// and second may go on with more when partialFieldsMatch is set. Wanted fields 3, 5 fit an index
// on 3, 5, 8 but not one on 5, 3.
bool TDataCursor::CompareIndexDefinitions(const TIndexDefinition& first, const TIndexDefinition& second,
                                          bool partialFieldsMatch, bool descendingFieldsMatch,
                                          const std::function<bool(uint16_t)>& isTextField) {
  if (!partialFieldsMatch && first.KeyFieldCount != second.KeyFieldCount)
    return false;
  if (descendingFieldsMatch && first.KeyDescending != second.KeyDescending)
    return false;
  bool hasText = false;
  for (int i = 0; i < kMaxKeyFields && first.KeyFields[static_cast<size_t>(i)] != 0; ++i)
    hasText = hasText || (isTextField && isTextField(first.KeyFields[static_cast<size_t>(i)]));
  // Case matters only when a compared field is text: an index on numbers alone serves both kinds
  // of search. An empty isTextField leaves hasText false, and the case rule is then not compared.
  if (hasText && first.KeyCaseInsensitive != second.KeyCaseInsensitive)
    return false;
  for (int i = 0; i < kMaxKeyFields && first.KeyFields[static_cast<size_t>(i)] != 0; ++i) {
    if (first.KeyFields[static_cast<size_t>(i)] != second.KeyFields[static_cast<size_t>(i)])
      return false;
    if (descendingFieldsMatch && first.KeyDescendingFields[static_cast<size_t>(i)] !=
                                     second.KeyDescendingFields[static_cast<size_t>(i)])
      return false;
  }
  return true;
}

// Describes the wanted fields as an index definition and returns the lowest position whose leading
// fields match it in order. Without a match, availableIndexPos keeps its old value.
bool TDataCursor::IndexAvailableForFields(uint16_t numberOfFields, const std::vector<uint16_t>& fields,
                                          bool isCaseInsensitive, bool matchDescending,
                                          uint8_t& availableIndexPos) {
  TIndexDefinition wanted;
  // The count is held to the size of the key field array and of the caller's list, so the copy
  // below stays inside both.
  const uint16_t count = std::min<uint16_t>(std::min<uint16_t>(numberOfFields, kMaxKeyFields),
                                            static_cast<uint16_t>(fields.size()));
  wanted.KeyFieldCount = static_cast<uint8_t>(count);
  for (uint16_t i = 0; i < count; ++i)
    wanted.KeyFields[i] = fields[i];
  wanted.KeyCaseInsensitive = isCaseInsensitive;
  const auto isText = [this](uint16_t number) {
    for (const TFieldDefinition& field : FFieldDefinitions)
      if (field.FieldNum == number)
        return field.DataType == dtString;
    return false;
  };
  for (int pos = 0; pos <= IndexCount() && pos < kTextIndexPos; ++pos) {
    const TIndexDefinition& definition = GetIndexDefinition(static_cast<uint8_t>(pos));
    if (definition.KeySize != 0 &&
        CompareIndexDefinitions(wanted, definition, true, matchDescending, isText)) {
      availableIndexPos = static_cast<uint8_t>(pos);
      return true;
    }
  }
  return false;
}

// Searches a matching index when one may be used and otherwise hands over to FilterLocate, which
// puts the cursor back on its bookmark when it finds nothing.
bool TDataCursor::Locate(uint16_t numberOfFields, const std::vector<uint16_t>& fields,
                         const uint8_t* recordBuffer, bool isCaseInsensitive, uint16_t lastPartialLength,
                         uint8_t* newRecordBuffer) {
  if (FRemote)
    return recordBuffer && numberOfFields > 0 && fields.size() >= numberOfFields &&
           FRemote->Locate(numberOfFields, fields, recordBuffer, isCaseInsensitive, lastPartialLength,
                           newRecordBuffer);
  if (!recordBuffer || numberOfFields == 0 || fields.size() < numberOfFields)
    return false;
  TCursorReadBracket bracket(*this);
  uint8_t pos = 0;
  // A range in effect belongs to the selected index, so another index cannot serve then. Physical
  // navigation has no key order to place the cursor by and goes through FilterLocate.
  const bool useIndex = IndexAvailableForFields(numberOfFields, fields, isCaseInsensitive, false, pos) &&
                        (!RangeInEffect() || pos == FIndexPos) && !IsPhysicalNavigation();
  if (useIndex) {
    // Search the chosen index with a navigator of its own, so the cursor keeps its own order.
    TIndexFile& file = IndexFile();
    const TIndexKeyDescription keys(
        pos, file.GetIndexDefinition(pos),
        [this](uint16_t n) { return FDataTable->DataFile().GetFieldDefinitionByNumber(n); }, LocaleID());
    TIndexNavigator navigator(file);
    navigator.SelectIndex(pos, file.KeyAttributes(pos), keys);
    navigator.ClearRange(TotalRecordCount());
    // With the filters' set applied, the search passes over entries the cursor itself would not
    // show.
    if (FFiltersInEffect)
      navigator.SetFilter(&FFilterBitmap, FFilterRecordCount);
    // The partial length applies to the last field, which is then not counted as whole: three
    // fields with a partial length of 4 compare two whole fields and 4 of the third.
    const int searchFields = lastPartialLength > 0 ? numberOfFields - 1 : numberOfFields;
    const uint16_t compareLength =
        static_cast<uint16_t>(KeyCompareLength(keys, searchFields, lastPartialLength));
    std::vector<uint8_t> key(kMaxIndexKeySize, 0);
    keys.GetKeyValues(recordBuffer, key.data());
    FillKeyLow(keys, key.data(), compareLength,
               DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID())));
    navigator.SetToKey(key.data(), true, false);
    const uint8_t* reached = navigator.GetCurrentKey();
    if (navigator.RecordCount() == 0 || !reached || keys.CompareKeys(reached, key.data(), compareLength) != 0)
      return false;
    std::vector<uint8_t> record(FRecordSize, 0);
    if (!ReadRecord(navigator.CurrentEntryRecordNumber(), kDirectionNone, record.data()))
      return false;
    // On the selected index the key reached serves as it is. On another one, the record found is
    // turned into a key of the cursor's own index, which must exist there exactly.
    if (pos == FIndexPos) {
      SetToKey(reached, true, false);
    } else {
      std::vector<uint8_t> own(kMaxIndexKeySize, 0);
      FKeys->GetKeyValues(record.data(), own.data());
      if (!SetToKey(own.data(), true, false))
        return false;
    }
    RefreshCurrentRecord(kDirectionNone);
    // Confirms by record number that the cursor stands on the record the separate navigator found,
    // since a nearest search may stop on a different key.
    if (GetRecordNo(FCurrentRecord.data()) != GetRecordNo(record.data()))
      return false;
  } else if (!FilterLocate(numberOfFields, fields, recordBuffer, isCaseInsensitive, lastPartialLength)) {
    return false;
  }
  if (newRecordBuffer)
    std::memcpy(newRecordBuffer, FCurrentRecord.data(), FRecordSize);
  return true;
}

void TDataCursor::SetRange(bool keysProvided, const uint8_t* beginBuffer, uint16_t beginFieldCount,
                           const uint8_t* endBuffer, uint16_t endFieldCount) {
  if (FRemote)
    return RemoteSetRange(keysProvided, beginBuffer, beginFieldCount, endBuffer, endFieldCount);
  TCursorReadBracket bracket(*this, TCursorReadBracket::TPendingRecord::Keep);
  if (!FKeys || FIndexPos == kTextIndexPos)
    return;
  const TLocaleCharMap& map = DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID()));
  using TKey = std::array<uint8_t, kMaxIndexKeySize>;
  // The navigator takes a range key's first KeySize bytes: only those are cleared and written.
  const size_t keyBytes = std::max<size_t>(FKeySize, FNavigator->KeySize());
  // The arrays start uninitialised, so both bounds must pass through here before they are used.
  // Clearing keyBytes first also covers bytes past FKeySize when the navigator's keys are longer.
  // A null buffer leaves the bound all zeros.
  auto makeKey = [&](const uint8_t* buffer, uint16_t fieldCount, bool high, TKey& key) {
    std::memset(key.data(), 0, keyBytes);
    if (!buffer)
      return;
    if (keysProvided)
      std::memcpy(key.data(), buffer, FKeySize);
    else
      FKeys->GetKeyValues(buffer, key.data());
    // Open tails are filled low for the begin key and high for the end key. With two of three
    // fields given, every value of the third then falls between the bounds. Keys of a non-unique
    // index are filled even when all fields are given.
    if ((fieldCount > 0 && fieldCount < FKeyFieldCount) || !FKeyUnique) {
      const int length = KeyCompareLength(*FKeys, fieldCount == 0 ? FKeyFieldCount : fieldCount, 0);
      if (high)
        FillKeyHigh(*FKeys, key.data(), length, map);
      else
        FillKeyLow(*FKeys, key.data(), length, map);
    }
  };
  TKey begin, end;
  makeKey(beginBuffer, beginFieldCount, false, begin);
  makeKey(endBuffer, endFieldCount, true, end);
  SetBeginKey(begin.data());
  SetEndKey(end.data());
  // Both keys must be set before the range is activated, and the range and filters refreshed
  // before the cursor looks for its place among the entries that remain.
  ActivateRange();
  RefreshRangeAndFilters();
  RepositionLeavingRecordUnread();
}

void TDataCursor::ResetRange() {
  if (FRemote) {
    FRemote->ResetRange();
    FRemoteRangeInEffect = false;
    return;
  }
  TCursorReadBracket bracket(*this, TCursorReadBracket::TPendingRecord::Keep);
  ClearRange();
  RefreshRangeAndFilters();
  RepositionLeavingRecordUnread();
}

// Places this cursor on the source's record by record number or by key, and reports a failure
// through CheckError, as there is no result to return.
void TDataCursor::SetToDataCursor(TDataCursor& source) {
  if (FRemote && source.FRemote)
    return FRemote->SetToCursor(*source.FRemote);
  CheckLocal();
  // The source's own bracket, should it still have a record to read, must close before this one opens.
  const uint8_t* sourceRecord = source.CurrentRecord();
  TCursorReadBracket bracket(*this);
  if (IsPhysicalNavigation()) {
    SetToPhysicalRecord(source.PhysicalRecordNumber());
    RefreshCurrentRecord(kDirectionNone);
    if (PhysicalRecordNumber() != source.PhysicalRecordNumber() || !CurrentRecordVisible())
      CheckError(QORVAN_RECNOTFOUND);
    return;
  }
  // The key is built with this cursor's index from the source's record, so the two cursors may be
  // in different orders.
  std::vector<uint8_t> key(kMaxIndexKeySize, 0);
  FKeys->GetKeyValues(sourceRecord, key.data());
  // No nearest key is accepted here: a neighbouring record would not be the one the source is on.
  const bool found = SetToKey(key.data(), false, false);
  RefreshCurrentRecord(kDirectionNone);
  VerifyCurrentRecord(kDirectionNone);
  if (!found || !CompareCurrentRecordToKey(key.data(), 0))
    CheckError(QORVAN_RECNOTFOUND);
}

} // namespace qorvan
