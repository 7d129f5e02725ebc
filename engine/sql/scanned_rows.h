#pragma once

// The walk over the source rows that the result builders share.

#include "engine/sql/data_query.h"
#include "engine/sql/row_progress.h"

namespace qorvan {

template <class TOnRow>
bool TDataQuery::WalkScannedRows(TRowProgress& progress, const int32_t& count, TOnRow onRow) {
  for (bool current = FirstSourceRecord(); current; current = NextSourceRecord()) {
    if (!progress.Reached())
      return false;
    if (!EvaluateScanExpression() || !EvaluateTempScanExpression())
      continue;
    if (RowLimitReached(count))
      break;
    onRow();
  }
  return true;
}

} // namespace qorvan
