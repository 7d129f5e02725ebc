#pragma once

// The lists of documents that move no stock: purchase orders (TForm384) and requisitions (TForm394).
// One document by its number, or every document whose order or requisition date lies in the period;
// documents already converted into receipts or issues only while the check box asks for them. One group
// per document with its items, the document's total and the grand total.

#include "app/reports/report_description.h"

namespace quendor {

enum class TDocumentListKind { PurchaseOrders, Requisitions };

TReportDescription DocumentList(TDocumentListKind kind);

} // namespace quendor
