/*
 * Fills an in-memory dataset from a provider and keeps it sorted by a chosen index. Opening runs
 * in two steps: InternalOpen starts the fetch and copies the structure, then InternalFieldsBound
 * copies the rows and ends the fetch, with FFetchSource marking a fetch still under way between
 * them. Sorting goes through SortFieldsOf, which turns the field list, the named index or the
 * default order into sort fields.
 */
#include "platform/data/client_dataset.h"

#include "platform/data/db_error.h"
#include "platform/data/provider.h"

namespace platform {

TClientDataSet::TClientDataSet(TComponent* owner) : TCustomMemDataSet(owner), FIndexDefs(this) {
  LogChanges = true;
}

// The provider is not owned. The free notification lets Notification clear the pointer when the
// provider is destroyed first.
void TClientDataSet::SetProvider(TDataSetProvider* provider) {
  if (FProvider != nullptr) {
    RemoveFreeNotification(FProvider);
  }
  FProvider = provider;
  if (FProvider != nullptr) {
    FreeNotification(FProvider);
  }
}

void TClientDataSet::SetProviderName(const std::string& name) {
  CheckInactive();
  FProviderName = name;
  // Drops the provider found under the old name, so the next FindProvider looks up the new one.
  SetProvider(nullptr);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == FProvider) {
    FProvider = nullptr;
  }
}

// Returns null when there is no provider and either no name or no owner, which InternalOpen
// accepts as a dataset without a source. A name that matches no component, or one of another
// class, raises an error instead.
TDataSetProvider* TClientDataSet::FindProvider() {
  if (FProvider == nullptr && !FProviderName.empty() && Owner() != nullptr) {
    SetProvider(dynamic_cast<TDataSetProvider*>(Owner()->FindComponent(FProviderName)));
    if (FProvider == nullptr) {
      DatabaseError(msg::NoProvider, this);
    }
  }
  return FProvider;
}

int TClientDataSet::Execute() {
  TDataSetProvider* provider = FindProvider();
  if (provider == nullptr) {
    DatabaseError(msg::NoProvider, this);
  }
  return provider->Execute(CommandText, &FParams);
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
  TDataSetProvider* provider = FindProvider();
  if (provider == nullptr) {
    DatabaseError(msg::NoProvider, this);
  }
  return provider->ApplyUpdates(*this, maxErrors);
}

void TClientDataSet::InternalOpen() {
  if (TDataSetProvider* provider = FindProvider()) {
    // The fetch stays open past this method because InternalFieldsBound still reads rows from the
    // source.
    FFetchSource = &provider->BeginFetch(CommandText, &FParams, FFetchOpened);
    FieldDefs().Clear();
    CopyStructure(*FFetchSource);
    provider->DefaultOrder(FDefaultOrderFields, FDefaultOrderDesc);
    FKeyFields = provider->KeyFields();
  } else {
    FDefaultOrderFields.clear();
    FDefaultOrderDesc.clear();
    FKeyFields.clear();
  }
  TCustomMemDataSet::InternalOpen();
}

void TClientDataSet::InternalFieldsBound() {
  TCustomMemDataSet::InternalFieldsBound();
  if (FFetchSource != nullptr) {
    TDataSet* source = FFetchSource;
    // Cleared before copying so that InternalClose cannot end the same fetch a second time if
    // CopyRows throws.
    FFetchSource = nullptr;
    try {
      CopyRows(*source, 0);
    } catch (...) {
      FProvider->EndFetch(FFetchOpened);
      throw;
    }
    FProvider->EndFetch(FFetchOpened);
    // Marks the provider's key fields; key names with no field in this dataset are passed over.
    for (const std::string& name : SplitFieldNames(FKeyFields)) {
      if (TField* field = FindField(name)) {
        field->ProviderFlags.insert(TProviderFlag::pfInKey);
      }
    }
  }
  ApplyIndex();
  RebuildView();
}

void TClientDataSet::InternalClose() {
  // Still set only when opening stopped before the rows were copied; the fetch is ended here
  // instead.
  if (FFetchSource != nullptr && FProvider != nullptr) {
    FFetchSource = nullptr;
    FProvider->EndFetch(FFetchOpened);
  }
  TCustomMemDataSet::InternalClose();
}

// IndexFieldNames wins over any index name. The name is a parameter, not read from FIndexName, so
// SetIndexName can try an index before storing it.
std::vector<TCustomMemDataSet::TSortField> TClientDataSet::SortFieldsOf(const std::string& indexName) {
  if (!FIndexFieldNames.empty()) {
    return SortFieldsFor(FIndexFieldNames, "", "");
  }
  if (indexName.empty() || SameName(indexName, kDefaultOrderIndex)) {
    return SortFieldsFor(FDefaultOrderFields, FDefaultOrderDesc, "");
  }
  const TIndexDef& def = FIndexDefs.Find(indexName);
  std::string desc = def.DescFields;
  // The option covers all the index's fields only when no explicit list is given. With fields A
  // and B, ixDescending alone makes both descend, while DescFields of B makes only B descend.
  // Case-insensitivity below follows the same rule.
  if (desc.empty() && def.Has(TIndexOption::ixDescending)) {
    desc = def.Fields;
  }
  std::string caseIns = def.CaseInsFields;
  if (caseIns.empty() && def.Has(TIndexOption::ixCaseInsensitive)) {
    caseIns = def.Fields;
  }
  return SortFieldsFor(def.Fields, desc, caseIns);
}

void TClientDataSet::ApplyIndex() {
  SetSortFields(SortFieldsOf(FIndexName));
}

void TClientDataSet::SetIndexName(const std::string& name) {
  if (!name.empty() && !SameName(name, kDefaultOrderIndex)) {
    // Called for its error only: an unknown name fails here, before any state has changed.
    FIndexDefs.Find(name);
  }
  std::string oldFields = FIndexFieldNames;
  // Must be emptied before sorting, since SortFieldsOf would otherwise use the field list and
  // ignore the name. A failed sort puts it back, and FIndexName is assigned only after success.
  FIndexFieldNames.clear();
  if (Active()) {
    try {
      SetSortFields(SortFieldsOf(name));
    } catch (...) {
      FIndexFieldNames = oldFields;
      throw;
    }
  }
  FIndexName = name;
}

void TClientDataSet::SetIndexFieldNames(const std::string& fields) {
  std::string old = FIndexFieldNames;
  FIndexFieldNames = fields;
  // A field list replaces the named index. Passing an empty list keeps FIndexName, so sorting
  // falls back to that index.
  if (!fields.empty()) {
    FIndexName.clear();
  }
  if (Active()) {
    try {
      ApplyIndex();
    } catch (...) {
      FIndexFieldNames = old;
      throw;
    }
  }
}

void TClientDataSet::AddIndex(const std::string& name, const std::string& fields,
                              const TIndexOptions& options, const std::string& descFields,
                              const std::string& caseInsFields) {
  if (SameName(name, kDefaultOrderIndex)) {
    DatabaseErrorFmt(msg::DuplicateIndexName, name, this);
  }
  if (Active()) {
    // The result is dropped; a field list that SortFieldsFor rejects throws here, before the index
    // is added. While the dataset is closed this check is skipped.
    SortFieldsFor(fields, descFields, caseInsFields);
  }
  TIndexDef& def = FIndexDefs.Add(name, fields, options, descFields);
  def.CaseInsFields = caseInsFields;
}

void TClientDataSet::DeleteIndex(const std::string& name) {
  int i = FIndexDefs.IndexOf(name);
  if (i < 0 || SameName(name, kDefaultOrderIndex)) {
    DatabaseErrorFmt(msg::IndexNotFound, name, this);
  }
  FIndexDefs.Delete(i);
  // The current index must not keep naming a deleted definition, or the next ApplyIndex would look
  // it up in vain.
  if (SameName(name, FIndexName)) {
    FIndexName.clear();
    if (Active()) {
      ApplyIndex();
    }
  }
}

// Rewrites an existing default entry in place, so repeated calls do not add a second one.
void TClientDataSet::UpdateIndexDefs() {
  int i = FIndexDefs.IndexOf(kDefaultOrderIndex);
  if (i < 0) {
    FIndexDefs.Add(kDefaultOrderIndex, FDefaultOrderFields, {}, FDefaultOrderDesc);
  } else {
    FIndexDefs[i].Fields = FDefaultOrderFields;
    FIndexDefs[i].DescFields = FDefaultOrderDesc;
  }
}

} // namespace platform
