#pragma once

// Progress of a walk over a driver cursor's candidate rows: a step whenever the cursor's physical
// record changes, reported through the statement's progress-with-abort callback each time the percent
// done grows by the session's progress step (a step of 0 reports every row). One thread at a time
// (the statement's).

#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace qorvan {

class TRowProgress {
public:
  TRowProgress(TQueryStatement& statement, TDataCursor& cursor, uint16_t step)
      : FStatement(statement), FCursor(cursor), FStep(step) {}

  // Runs before every report that reaches the host's callback (work the host must see done).
  void SetBeforeReport(std::function<void()> beforeReport) { FBeforeReport = std::move(beforeReport); }

  // Rows read from a keyed condition's records while `table` holds them, not from the cursor.
  void FollowKeyedRecords(const TSourceTable& table) { FKeyed = &table; }

  // False when the user aborted.
  bool Reached() {
    const bool keyed = FKeyed != nullptr && FKeyed->ReadsKeyedRecords();
    const int32_t record = keyed ? FKeyed->KeyedRecordNumber() : FCursor.PhysicalRecordNumber();
    if (record == FLastRecord)
      return true;
    FLastRecord = record;
    // Counted at the first step, not before: a result read from one end of an index walks no rows,
    // and counting a physical-order cursor would read the whole table.
    if (FTotal == 0)
      FTotal = std::max(keyed ? FKeyed->KeyedRecordCount() : FCursor.RecordCount(), 1);
    ++FSteps;
    // The rounded percent (100 x steps / total, halves up) reaches the next report's percent t once
    // 200 x steps >= (2t - 1) x total: an integer test per row, the division only per report.
    const int64_t next = FLastPercent + FStep;
    if (200 * int64_t(FSteps) >= (2 * next - 1) * FTotal) {
      const int percent = static_cast<int>((200 * int64_t(FSteps) + FTotal) / (2 * int64_t(FTotal)));
      FLastPercent = std::min(percent, 100);
      if (FBeforeReport && FStatement.HasAbortProgressCallback())
        FBeforeReport();
      bool abort = false;
      FStatement.DoAbortProgress(static_cast<uint16_t>(FLastPercent), abort);
      return !abort;
    }
    return true;
  }
  void Done() {
    if (FLastPercent != 100) {
      if (FBeforeReport && FStatement.HasAbortProgressCallback())
        FBeforeReport();
      bool abort = false;
      FStatement.DoAbortProgress(100, abort);
    }
  }

private:
  TQueryStatement& FStatement;
  TDataCursor& FCursor;
  const TSourceTable* FKeyed = nullptr;
  int FStep;
  int32_t FTotal = 0;
  int32_t FLastRecord = -1;
  int32_t FSteps = 0;
  int FLastPercent = 0;
  std::function<void()> FBeforeReport;
};

} // namespace qorvan
