#pragma once

// The printed purchase order (TForm386) and goods receipt note (TForm315) as report descriptions: the
// number field with its refusals, the statement that reads one live document of the kind with its
// items, supplier and materials, the A4 layout (document date in place of the printing date, supplier,
// column heading, one line per item, totals and observations) and the title with the number written in
// six digits. The windows add the page set-up and the look-up of the number.

#include "app/reports/document_note.h"

namespace quendor {

enum class TPurchaseNoteKind { Order, Receipt };

// The page header's height on both notes: the template's lines, then supplier, heading and dashes.
inline constexpr double kPurchaseNoteHeader = 29.0;

const TNoteNumber& PurchaseNoteNumber(TPurchaseNoteKind kind);
TReportDescription PurchaseNote(TPurchaseNoteKind kind);

} // namespace quendor
