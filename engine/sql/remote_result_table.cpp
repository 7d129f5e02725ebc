// The result table of a statement served to a remote session, made at prepare.

#include "engine/sql/data_query.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

uint16_t TDataQuery::OpenResultBeforeExecution() {
  if (FQueryType == sqlSelect && FResultTable == nullptr && !FLiveResult)
    OpenCannedResultTable();
  if (FResultTable == nullptr)
    return 0;
  if (FLiveResult || FIdentityOnly)
    return FResultTable->FieldCount();
  uint16_t visible = 0;
  for (const auto& field : FResultFields)
    if (!field->FIsHidden)
      ++visible;
  return visible;
}

} // namespace qorvan
