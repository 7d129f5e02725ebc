/*
 * Turns converted receipts back into orders. The base list finds them and asks for confirmation;
 * the handler gives the chosen number to a controller of its own and reports that controller's
 * message.
 */
#include "app/movements/Prog217.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/receipt_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_Pedido_Desf", Tab, TForm217);

TForm217::TForm217(QWidget* parent)
    : TOrderConversionList(parent, kConversionUndoSearch, kConversionUndoItems, "Desfaz",
                           QString::fromUtf8("Desfaz conversão em entrada do pedido selecionado.")) {
  setObjectName("Form217");
  setWindowTitle(QString::fromUtf8("Desfaz Conversão do Pedido"));
}

void TForm217::BotaoExcluiClick() {
  ActOnCurrentRow(QString::fromUtf8("Não há pedido selecionado."),
                  QString::fromUtf8("Confirma desfazer a conversão do pedido ?"), [this](int number) {
                    TContrT17_ENTR controller;
                    controller.OBJ_MODEL.T17_NUMENTRADA = number;
                    // Only a success changes the stored documents, so only then is the list
                    // searched again, before the message appears.
                    if (controller.DesfazConversao())
                      BotaoFiltrarClick();
                    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
                  });
}

} // namespace quendor
