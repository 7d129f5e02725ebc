/*
 * Filters records, searches for them by key, and supplies default answers for BLOB access and for
 * applying updates. Filter setters settle pending edits before changing an active filter, then
 * reload from the first record. FindRecord reads through a temporary buffer and rebuilds the
 * window only on a hit, while Locate and Lookup walk the dataset itself with controls disabled and
 * use a bookmark to return. Both resolve their key names in LocateFields and test records with
 * LocateMatches.
 */
#include "platform/data/dataset.h"

#include "platform/data/data_source.h"
#include "platform/data/hooks.h"
#include "platform/data/streams.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace platform {
// ---- Filters, find and locate ---------------------------------------------------------------------

bool TDataSet::RecordAccepted(TRecordBuffer buffer) {
  if (!FOnFilterRecord) {
    return true;
  }
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  // The previous buffer is kept as well as the state, so a filter call made inside another one
  // puts back what the outer call needs.
  TRecordBuffer savedBuffer = FFilterBuffer;
  FFilterBuffer = buffer;
  bool accept = true;
  try {
    FOnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(saved);
    FFilterBuffer = savedBuffer;
    // State and buffer are already restored when the error is reported. The record then counts as
    // the handler left accept, which is true unless it was changed.
    InternalHandleException();
    return accept;
  }
  RestoreState(saved);
  FFilterBuffer = savedBuffer;
  return accept;
}

void TDataSet::FilterChanged() {
  if (FActive) {
    First();
  }
}

void TDataSet::SetFilter(const std::string& text) {
  // Pending edits are settled while the old filter still applies, before the text is replaced.
  if (FActive && FFiltered) {
    CheckBrowseMode();
  }
  bool changed = text != FFilterText;
  FFilterText = text;
  if (FActive && FFiltered && changed) {
    FilterChanged();
  }
}

void TDataSet::SetFiltered(bool value) {
  if (FActive) {
    CheckBrowseMode();
    bool changed = value != FFiltered;
    FFiltered = value;
    if (changed) {
      FilterChanged();
    }
  } else {
    FFiltered = value;
  }
}

void TDataSet::SetFilterOptions(const TFilterOptions& options) {
  if (FActive && FFiltered) {
    CheckBrowseMode();
  }
  bool changed = options != FFilterOptions;
  FFilterOptions = options;
  if (FActive && FFiltered && changed) {
    FilterChanged();
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (FActive && FFiltered) {
    CheckBrowseMode();
  }
  FOnFilterRecord = std::move(handler);
  // Handlers are not compared, so setting one on an active, filtered dataset reloads it even if it
  // is the same.
  if (FActive && FFiltered) {
    FilterChanged();
  }
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  CursorPosChanged();
  if (restart) {
    if (goForward) {
      InternalFirst();
    } else {
      InternalLast();
    }
  }
  bool found = false;
  TRecordBuffer buffer = TempBuffer();
  for (;;) {
    TGetResult r = GetRecord(buffer, goForward ? TGetMode::gmNext : TGetMode::gmPrior, true);
    if (r != TGetResult::grOK) {
      break;
    }
    if (RecordAccepted(buffer)) {
      found = true;
      break;
    }
  }
  if (!found) {
    // The search moved the cursor but not the window. Its position is declared changed first,
    // since SetCurrentRecord would otherwise skip a row it believes current, and then the cursor
    // returns to the active row.
    CursorPosChanged();
    UpdateCursorPos();
    return false;
  }
  Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
  DoAfterScroll();
  return true;
}

std::vector<TField*> TDataSet::LocateFields(const std::string& keyFields) {
  std::vector<std::string> names = SplitFieldNames(keyFields);
  if (names.empty()) {
    DatabaseError(msg::NoFieldsForLocate, this);
  }
  if (names.size() > 128) {
    DatabaseError(msg::TooManyLocateFields, this);
  }
  std::vector<TField*> fields;
  // The order of names is kept, because LocateMatches pairs field i with key value i. The pointers
  // belong to the dataset.
  for (const std::string& name : names) {
    TField& field = FieldByName(name);
    if (field.IsBlob()) {
      DatabaseErrorFmt(msg::BlobNotInLocate, field.FieldName(), this);
    }
    fields.push_back(&field);
  }
  return fields;
}

bool TDataSet::LocateMatches(const std::vector<TField*>& fields, const TVariant& keyValues,
                             const TLocateOptions& options) {
  bool caseInsensitive = options.count(TLocateOption::loCaseInsensitive) != 0;
  bool partial = options.count(TLocateOption::loPartialKey) != 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Missing key values count as Null, and a single value serves the first field only. Searching
    // two fields with the plain value 5 therefore needs 5 in the first and Null in the second.
    TVariant key = keyValues.IsArray()
                       ? (static_cast<int>(i) < keyValues.ArrayCount() ? keyValues[static_cast<int>(i)]
                                                                       : TVariant::Null())
                       : (i == 0 ? keyValues : TVariant::Null());
    TVariant value = fields[i]->Value();
    if (key.IsClear() || value.IsNull()) {
      if (key.IsClear() != value.IsNull()) {
        return false;
      }
      continue;
    }
    if (IsStringFieldType(fields[i]->DataType()) || fields[i]->DataType() == ftMemo) {
      // In this code page a character takes one byte, so the partial match below can cut by length
      // without splitting one. With loPartialKey the last field's "Smithson" is cut to 5
      // characters and matches "Smith"; earlier fields must match in full.
      std::string text = qorvan::Utf8ToCp1252(value.AsString(FFormatSettings));
      std::string wanted = qorvan::Utf8ToCp1252(key.AsString(FFormatSettings));
      if (partial && i + 1 == fields.size() && text.size() > wanted.size()) {
        text.resize(wanted.size());
      }
      if (qorvan::CompareLocaleStr(FFormatSettings.LocaleID, text, wanted, caseInsensitive) != 0) {
        return false;
      }
      continue;
    }
    try {
      if (CompareVariants(value, key, false, FFormatSettings) != 0) {
        return false;
      }
    } catch (const std::exception&) {
      // Values that cannot be compared are treated as different, so the search goes on to the next
      // record.
      return false;
    }
  }
  return true;
}

bool TDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                      const TLocateOptions& options) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  TBookmark start = GetBookmark();
  DisableControls();
  bool found = false;
  try {
    First();
    while (!Eof()) {
      if (LocateMatches(fields, keyValues, options)) {
        found = true;
        break;
      }
      Next();
    }
    // A hit leaves the dataset on the found record; a miss goes back to the start, if there was a
    // record to bookmark.
    if (!found && !start.empty()) {
      GotoBookmark(start);
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

TVariant TDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                          const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  TBookmark start = GetBookmark();
  TVariant result = TVariant::Null();
  DisableControls();
  try {
    First();
    while (!Eof()) {
      if (LocateMatches(fields, keyValues, {})) {
        // Read while the match is still the active record, because the bookmark below moves away
        // from it whether or not something was found.
        result = FieldValues(resultFields);
        break;
      }
      Next();
    }
    if (!start.empty()) {
      GotoBookmark(start);
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return result;
}

// ---- BLOBs, exceptions and provider answers -------------------------------------------------------

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  DatabaseErrorFmt(msg::NotABlobField, field.FieldName(), this);
}

int64_t TDataSet::GetBlobFieldData(TField& field, std::string& bytes) {
  bytes = CreateBlobStream(field, TBlobStreamMode::bmRead)->ReadAll();
  return static_cast<int64_t>(bytes.size());
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) {
  return false;
}

void TDataSet::InternalHandleException() {
  // Has to run inside a catch block, as RecordAccepted does; elsewhere there is no current
  // exception to pass on.
  HandleException(std::current_exception());
}

std::string TDataSet::PSGetKeyFields() {
  std::string keys;
  for (TField* field : FFields.Items()) {
    if (field->ProviderFlags.count(TProviderFlag::pfInKey) != 0) {
      // Joins the key fields with semicolons, so ID and LINE give "ID;LINE". Without key fields
      // the result is empty.
      keys += keys.empty() ? field->FieldName() : ";" + field->FieldName();
    }
  }
  return keys;
}

int TDataSet::PSExecuteStatement(const std::string&, const TParams*, std::unique_ptr<TDataSet>*) {
  DatabaseError("Capability not supported", this);
}

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(std::exception_ptr error,
                                                             const EUpdateError* previous) {
  int previousCode = previous != nullptr ? previous->ErrorCode() : 0;
  try {
    // Rethrowing is the way to learn the type behind the pointer, which must not be null. An
    // EUpdateError keeps its context and code, other errors get code 0, and the original exception
    // travels along in the result.
    std::rethrow_exception(error);
  } catch (const EUpdateError& e) {
    return std::make_unique<EUpdateError>(e.what(), e.Context(), e.ErrorCode(), previousCode, error);
  } catch (const std::exception& e) {
    return std::make_unique<EUpdateError>(e.what(), "", 0, previousCode, error);
  } catch (...) {
    return std::make_unique<EUpdateError>("Unknown error", "", 0, previousCode, error);
  }
}

} // namespace platform
