/*
 * Sets up the note window for a loan's kits; it differs from TForm670 in the note kind and in the
 * look-up, which goes through TForm677 and so offers kit loans.
 */
#include "app/movements/Prog672.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog677.h"
#include "app/movements/document_lookup.h"
#include "app/movements/loan_note.h"
#include "app/reports/document_note.h"

namespace quendor {

namespace {

// The dialog lives only for this call, and what comes back is the loan's number, not the kit's.
int KitLoanLookUp(QWidget* parent) {
  TForm677 dialog(parent);
  return ChooseDocument(dialog, "T21_NumEmprest");
}

} // namespace

TForm672::TForm672(QWidget* parent) : TForm960(LoanNote(TLoanNoteKind::Kit), parent) {
  setObjectName("Form672");
  PrepareNotePage(*this, kLoanNoteHeader);
  frNumEmprest = &NoteNumberEdit(*this, "frNumEmprest");
  BindNoteLookup(*this, "frNumEmprest", KitLoanLookUp);
}

void TForm672::frNumEmprestButtonClick() {
  SearchNoteNumber(*this, "frNumEmprest", KitLoanLookUp);
}

QUENDOR_REGISTER_FORM("REL6_NotaEmprestimoKit", Modal, TForm672);

} // namespace quendor
