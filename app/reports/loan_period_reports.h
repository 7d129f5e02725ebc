#pragma once

// The loan reports of a period (TForm640 .. TForm674): the live loans whose loan date lies in the period,
// one row per item whether still out or returned (with its return date), ordered and grouped by date,
// material, group or employee, or summed per material; and the kits lent, one line per loan, kit, number
// of kits and return date. Each with its optional criterion, totals and spreadsheet columns.

#include "app/reports/report_description.h"

namespace quendor {

enum class TLoanReport { ByDate, ByMaterial, ByGroup, ByEmployee, Summary, Kits };

TReportDescription LoanPeriodReport(TLoanReport kind);

} // namespace quendor
