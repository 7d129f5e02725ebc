/*
 * Turns the issue current in the list back into a requisition. The action runs as a callback of
 * ActOnCurrentRow, which supplies the number, and the outcome comes back as the controller's
 * message.
 */
#include "app/movements/Prog267.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/issue_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_Requisicao_Desf", Tab, TForm267);

TForm267::TForm267(QWidget* parent)
    : TRequisitionConversionList(parent, kRequisitionUndoSearch, kRequisitionUndoItems, "Desfaz",
                                 QString::fromUtf8("Desfaz a conversão da requisição selecionada.")) {
  setObjectName("Form267");
  setWindowTitle(QString::fromUtf8("Desfaz Conversão da Requisição"));
}

void TForm267::BotaoExcluiClick() {
  TForm944::BotaoExcluiClick();
  ActOnCurrentRow(QString::fromUtf8("Não há requisição selecionada."),
                  QString::fromUtf8("Confirma desfazer a conversão da requisição ?"), [this](int number) {
                    // A new controller for each action, so no model values or message carry over
                    // from an earlier one.
                    TContrT19_SAID controller;
                    controller.OBJ_MODEL.T19_NUMSAIDA = number;
                    // The search is repeated only on success and before the message, which
                    // therefore appears over the refreshed list.
                    if (controller.DesfazConversao())
                      BotaoFiltrarClick();
                    // Both outcomes are shown with the error icon.
                    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
                  });
}

} // namespace quendor
