/*
 * Gives a deletion tab its search list and its delete call, the same receipt flag choosing the
 * kind in both.
 */
#include "app/movements/receipt_exclusion_form.h"

#include "app/movements/receipt_controller.h"

namespace quendor {

TReceiptExclusionForm::TReceiptExclusionForm(QWidget* parent, bool receipt)
    : TForm944(parent), Search(*this, receipt ? kReceiptExclusionSearch : kOrderExclusionSearch),
      Receipt_(receipt) {
}

void TReceiptExclusionForm::FormActivate() {
  ActivateList();
}

void TReceiptExclusionForm::BotaoFiltrarClick() {
  Search.Filter();
}

void TReceiptExclusionForm::BotaoExcluiClick() {
  ExcluiCurrentRow([this](QString& message) {
    // A new controller for each deletion carries no field over from an earlier one; its message is
    // copied out before it goes.
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMENTRADA = ClientDS1.FieldByName("T17_NumEntrada").AsInteger();
    controller.OBJ_MODEL.T17_ENTRADA = Receipt_;
    const bool deleted = controller.Excluir();
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
