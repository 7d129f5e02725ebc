/*
 * Fits the shared purchase note window out as a receipt: the kind passed to the base selects the
 * document, and one look-up function serves both the field binding and the button handler.
 */
#include "app/movements/Prog315.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog225.h"
#include "app/movements/document_lookup.h"
#include "app/movements/purchase_note.h"
#include "app/reports/document_note.h"

namespace quendor {

namespace {

int ReceiptLookUp(QWidget* parent) {
  TForm225 dialog(parent);
  return ChooseDocument(dialog, "T17_NumEntrada");
}

} // namespace

TForm315::TForm315(QWidget* parent) : TForm960(PurchaseNote(TPurchaseNoteKind::Receipt), parent) {
  setObjectName("Form315");
  PrepareNotePage(*this, kPurchaseNoteHeader);
  frNumEntrada = &NoteNumberEdit(*this, "frNumEntrada");
  // The binding and the button handler name the field by the same text, so a renaming must reach
  // both.
  BindNoteLookup(*this, "frNumEntrada", ReceiptLookUp);
}

void TForm315::frNumEntradaButtonClick() {
  SearchNoteNumber(*this, "frNumEntrada", ReceiptLookUp);
}

QUENDOR_REGISTER_FORM("REL3_NotaEntrada", Modal, TForm315);

} // namespace quendor
