#pragma once

// Two report descriptions of the tests' own, over the program's tables, written the way every report
// of the program is: nothing but a description handed to TForm960.
//
// ReceiptsByGroup: the receipts of a period, grouped by material group, with an optional group,
// material number and note number, observation lines, quantity and value columns with group totals
// and "Total Geral:", and spreadsheet columns.
// MaterialsByGroup: the live, active materials, optionally of one group, in an order chosen from a
// closed list, with the group bands shown only while "Separar os itens por grupo." is ticked.

#include "app/reports/report_description.h"

namespace quendor::testing {

TReportDescription ReceiptsByGroup();
TReportDescription MaterialsByGroup();

} // namespace quendor::testing
