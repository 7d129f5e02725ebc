#pragma once

// The lists of orders and receipts that the tabs changing, deleting, converting and undoing them
// search (TDocumentListSearch): by the document's number or its supplier's name, the selection lines
// telling which documents each tab offers.

#include "app/movements/document_list_search.h"

namespace quendor {

extern const TDocumentListSearchKind kOrderAlterationSearch;   // TForm202: live orders with an order date
extern const TDocumentListSearchKind kOrderExclusionSearch;    // TForm204: the same
extern const TDocumentListSearchKind kReceiptAlterationSearch; // TForm222: live receipts
extern const TDocumentListSearchKind kReceiptExclusionSearch;  // TForm224: the same
extern const TDocumentListSearchKind kOrderConversionSearch;   // TForm215: live orders with an order date
extern const TDocumentListSearchKind kConversionUndoSearch;    // TForm217: live receipts with an order date

} // namespace quendor
