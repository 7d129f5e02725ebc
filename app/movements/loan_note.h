#pragma once

// The printed loan notes as report descriptions: TForm670 prints a loan's single items, TForm672 its kit
// items grouped by kit, each kit kept on one page. Both read one live loan with its employee and
// materials, list every item of their kind, out or returned (a returned one shows its return date), put
// the loan's date in place of the printing date, and title the page with the number in six digits.
// The windows add the page set-up and the look-up of the number.

#include "app/reports/document_note.h"
#include "app/reports/report_description.h"

namespace quendor {

enum class TLoanNoteKind { Single, Kit };

// The page header's height: the template's lines, then employee, heading and dashes.
inline constexpr double kLoanNoteHeader = 29.0;

const TNoteNumber& LoanNoteNumber(TLoanNoteKind kind);
TReportDescription LoanNote(TLoanNoteKind kind);

} // namespace quendor
