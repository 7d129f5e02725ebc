#pragma once

// The issue reports of a period (TForm340 .. TForm374): the live issues whose issue date lies in the
// period, one row per item, ordered and grouped by date, material, group, cost centre, employee or note
// number, or summed per material; and the kits issued, one line per issue and kit. Each with its optional
// criteria, totals and spreadsheet columns; the report by cost centre can sum per material or per cost
// centre instead of listing the items.

#include "app/reports/report_description.h"

namespace quendor {

enum class TIssueReport { ByDate, ByMaterial, ByGroup, ByCostCentre, ByEmployee, ByDocument, Summary, Kits };

TReportDescription IssuePeriodReport(TIssueReport kind);

} // namespace quendor
