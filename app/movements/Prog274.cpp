/*
 * Deletes the issue current in the list: the button handler hands ExcluiCurrentRow a callback that
 * reads the row's number and calls the controller.
 */
#include "app/movements/Prog274.h"

#include "app/core/form_registry.h"
#include "app/movements/issue_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_Saida_Exc", Tab, TForm274);

TForm274::TForm274(QWidget* parent) : TForm944(parent), Search(*this, kIssueExclusionSearch) {
  setObjectName("Form274");
  setWindowTitle(QString::fromUtf8("Exclusão de Saídas"));
}

void TForm274::BotaoExcluiClick() {
  TForm944::BotaoExcluiClick();
  ExcluiCurrentRow([this](QString& message) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = ClientDS1.FieldByName("T19_NumSaida").AsInteger();
    // Says that the number belongs to an issue and not to a requisition.
    controller.OBJ_MODEL.T19_SAIDA = true;
    const bool deleted = controller.Excluir();
    // Copied after Excluir has run and before the local controller is destroyed.
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
