#pragma once

// The lists of the requisition tabs (alteration, deletion, conversion into an issue and its undo) for
// TDocumentListSearch: the requisition's number or the employee's name (the employee chosen at start),
// and the selection lines that tell which documents each tab offers.

#include "app/movements/document_list_search.h"

namespace quendor {

extern const TDocumentListSearchKind kRequisitionAlterationSearch; // TForm252: live requisitions
extern const TDocumentListSearchKind kRequisitionExclusionSearch;  // TForm254: the same
extern const TDocumentListSearchKind kRequisitionConversionSearch; // TForm265: the same
extern const TDocumentListSearchKind kRequisitionUndoSearch;       // TForm267: issues that were requisitions

} // namespace quendor
