// The query's master link: parameters from a master dataset's fields, and a run again whenever the
// master opens, closes or moves to another record.

#include "engine/components/query.h"

#include "platform/data/db_error.h"
#include "platform/data/field.h"

namespace qorvan {

void TQORVANQuery::SetDataSource(platform::TDataSource* source) {
  if (source != nullptr && source->DataSet() == this)
    platform::DatabaseError("Circular data links are not allowed", this);
  FDataLink.SetDataSource(source);
}

void TQORVANQuery::GetDetailLinkFields(std::vector<platform::TField*>& masterFields,
                                       std::vector<platform::TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  platform::TDataSet* master = FDataLink.DataSet();
  if (master == nullptr)
    return;
  for (int i = 0; i < FParams.Count(); ++i) {
    const std::string& name = FParams.Own(i).Name();
    platform::TField* masterField = master->FindField(name);
    if (masterField == nullptr)
      continue;
    masterFields.push_back(masterField);
    if (platform::TField* field = FindField(name))
      detailFields.push_back(field);
  }
}

void TQORVANQuery::MasterRefresh() {
  // While caching the copy holds the rows of the master record it was made for: running again would
  // close the query and drop the copy.
  if (CachingUpdates())
    return;
  DisableControls();
  struct TEnable {
    TQORVANQuery& Query;
    ~TEnable() { Query.EnableControls(); }
  } enable{*this};
  platform::TDataSet* master = FDataLink.DataSet();
  if (master != nullptr && master->Active() && master->State() != platform::TDataSetState::dsSetKey) {
    Close();
    Open();
  }
}

void TQORVANQuery::TQueryDataLink::ActiveChanged() {
  if (FQuery.Active())
    FQuery.MasterRefresh();
}

void TQORVANQuery::TQueryDataLink::RecordChanged(platform::TField* field) {
  if (field == nullptr && FQuery.Active())
    FQuery.MasterRefresh();
}

void TQORVANQuery::TQueryDataLink::CheckBrowseMode() {
  if (FQuery.Active())
    FQuery.CheckBrowseMode();
}

} // namespace qorvan
