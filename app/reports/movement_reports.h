#pragma once

// The two reports of the movements of stock in a period, material by material: receipts (positive),
// loans still out and issues (negative), each with its date, document and note numbers, unit value and
// total. One description serves both: by material (the opening balance is the window's own, Prog560)
// or by group and material with signed value totals (Prog564).
//
// The three parts of the statement are joined by UNION ALL, so identical rows (equal items of one
// document, a kit issued twice) are all counted.

#include "app/reports/report_description.h"

namespace quendor {

enum class TMovementReportKind { ByMaterial, ByGroup };

TReportDescription MovementReport(TMovementReportKind kind);

} // namespace quendor
