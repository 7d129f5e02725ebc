#pragma once

// The receipt reports of a period (TForm300 .. TForm330): the live receipts whose receipt date lies in
// the period, one row per item, ordered and grouped by date, material, group, document, supplier or note
// number, or summed per material; each with its optional criterion, totals and spreadsheet columns.

#include "app/reports/report_description.h"

namespace quendor {

enum class TReceiptReport { ByDate, ByMaterial, ByGroup, List, BySupplier, ByDocument, Summary };

TReportDescription ReceiptPeriodReport(TReceiptReport kind);

} // namespace quendor
