/*
 * Lists unconverted requisitions and deletes the chosen one. The search object fills the grid, and
 * ExcluiCurrentRow calls back into a short-lived controller for the deletion itself.
 */
#include "app/movements/Prog254.h"

#include "app/core/form_registry.h"
#include "app/movements/issue_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_Requisicao_Exc", Tab, TForm254);

TForm254::TForm254(QWidget* parent) : TForm944(parent), Search(*this, kRequisitionExclusionSearch) {
  setObjectName("Form254");
  setWindowTitle(QString::fromUtf8("Exclusão de Requisições"));
}

void TForm254::FormActivate() {
  ActivateList();
}

void TForm254::BotaoFiltrarClick() {
  Search.Filter();
}

void TForm254::BotaoExcluiClick() {
  ExcluiCurrentRow([this](QString& message) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = ClientDS1.FieldByName("T19_NumSaida").AsInteger();
    controller.OBJ_MODEL.T19_SAIDA = false;
    const bool deleted = controller.Excluir();
    // The message is handed back for both outcomes, and must be copied before the controller goes
    // out of scope.
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
