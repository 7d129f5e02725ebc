// The result table of a statement served to a remote session, made at prepare.

#include "engine/core/data_engine.h"
#include "engine/runtime/table_name.h"
#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"

#include <utility>

namespace qorvan {

TDataQuery::TAnnouncedResult TDataQuery::OpenResultBeforeExecution() {
  TAnnouncedResult announced;
  const bool canned = FQueryType == sqlSelect && !FLiveResult;
  if (canned && FResultTable == nullptr) {
    if (FResultTableName.empty()) {
      OpenCannedResultTable();
    } else {
      // Made without its name, the result is a private temporary table that neither replaces the
      // INTO table nor meets the statement's own sources.
      std::string intoName = std::exchange(FResultTableName, std::string());
      try {
        OpenCannedResultTable();
      } catch (...) {
        FResultTableName = std::move(intoName);
        throw;
      }
      FResultTableName = std::move(intoName);
    }
  }
  if (FResultTable == nullptr)
    return announced;
  announced.TableName = FResultTable->TableName();
  announced.Temporary = FResultTable->Temporary();
  if (canned && !FResultTableName.empty()) {
    announced.TableName = MakeTableName(FResultTableName, DataEngine().DataExtension).Name;
    announced.Temporary = false;
  }
  if (FLiveResult || FIdentityOnly) {
    announced.VisibleFields = FResultTable->FieldCount();
    return announced;
  }
  for (const auto& field : FResultFields)
    if (!field->FIsHidden)
      ++announced.VisibleFields;
  return announced;
}

} // namespace qorvan
