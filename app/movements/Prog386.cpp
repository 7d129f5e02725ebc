/*
 * Fits the shared purchase note window out as an order: the kind passed to the base selects the
 * document, and the look-up function reaches both the field and its button.
 */
#include "app/movements/Prog386.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog205.h"
#include "app/movements/document_lookup.h"
#include "app/movements/purchase_note.h"
#include "app/reports/document_note.h"

namespace quendor {

namespace {

int OrderLookUp(QWidget* parent) {
  TForm205 dialog(parent);
  // Orders are numbered in T17_NumEntrada, the same column the receipt look-up reads; only the
  // dialog differs.
  return ChooseDocument(dialog, "T17_NumEntrada");
}

} // namespace

TForm386::TForm386(QWidget* parent) : TForm960(PurchaseNote(TPurchaseNoteKind::Order), parent) {
  setObjectName("Form386");
  PrepareNotePage(*this, kPurchaseNoteHeader);
  frNumPedido = &NoteNumberEdit(*this, "frNumPedido");
  BindNoteLookup(*this, "frNumPedido", OrderLookUp);
}

void TForm386::frNumPedidoButtonClick() {
  SearchNoteNumber(*this, "frNumPedido", OrderLookUp);
}

QUENDOR_REGISTER_FORM("REL_PedidoCompra", Modal, TForm386);

} // namespace quendor
