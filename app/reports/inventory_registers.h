#pragma once

// The inventory registers: the stock of every material as it stood at the end of a day (its live
// receipts up to the day minus its live issues up to the day; orders, requisitions and loans do not
// count), valued at the average or at the last cost. By material, optionally of one material and
// optionally by group (Prog585), or by location, optionally of one location (Prog588).
//
// The quantities are worked out in ClientDS1: the receipts' statement gives the rows, the issues are
// subtracted row by row, and materials with nothing left are filtered out. When receipts exist after
// the day, the average cost of each listed material is computed again from the receipts up to the day;
// all of this changes the report's own rows only, never a table. A failure of that computation is told
// and closes the window, with nothing printed.

#include "app/reports/report_description.h"

namespace quendor {

enum class TInventoryKind { ByMaterial, ByLocation };

TReportDescription InventoryRegister(TInventoryKind kind);

} // namespace quendor
