/*
 * Sets up the note window for a loan's single items, with one look-up function serving both the
 * bound number field and the explicit button method, so both ways search alike.
 */
#include "app/movements/Prog670.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog675.h"
#include "app/movements/document_lookup.h"
#include "app/movements/loan_note.h"
#include "app/reports/document_note.h"

namespace quendor {

namespace {

// The dialog lives only for this call; the result is the T21_NumEmprest that ChooseDocument gives.
int LoanLookUp(QWidget* parent) {
  TForm675 dialog(parent);
  return ChooseDocument(dialog, "T21_NumEmprest");
}

} // namespace

TForm670::TForm670(QWidget* parent) : TForm960(LoanNote(TLoanNoteKind::Single), parent) {
  setObjectName("Form670");
  PrepareNotePage(*this, kLoanNoteHeader);
  frNumEmprest = &NoteNumberEdit(*this, "frNumEmprest");
  BindNoteLookup(*this, "frNumEmprest", LoanLookUp);
}

void TForm670::frNumEmprestButtonClick() {
  SearchNoteNumber(*this, "frNumEmprest", LoanLookUp);
}

QUENDOR_REGISTER_FORM("REL6_NotaEmprestimo", Modal, TForm670);

} // namespace quendor
