/*
 * Lists loans through the shared search and deletes the current one through a controller, called
 * back by the base form's deletion routine.
 */
#include "app/movements/Prog604.h"

#include "app/core/form_registry.h"
#include "app/movements/loan_controller.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_Emprestimo_Exc", Tab, TForm604);

TForm604::TForm604(QWidget* parent)
    : TForm944(parent),
      Search(*this, {.AllLoans = true,
                     .NumberTitle = QString::fromUtf8("No. Emprést."),
                     .NumberPrompt = QString::fromUtf8("Filtro: Informe o no. empréstimo")}) {
  setObjectName("Form604");
  setWindowTitle(QString::fromUtf8("Exclusão de Empréstimos"));
}

void TForm604::BotaoExcluiClick() {
  ExcluiCurrentRow([this](QString& message) {
    // A fresh controller for each deletion carries nothing over. Its message is copied out before
    // it is destroyed, whether the deletion succeeded or not.
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = ClientDS1.FieldByName("T21_NumEmprest").AsInteger();
    const bool deleted = controller.Excluir();
    message = controller.MSG_MENSAGEM;
    return deleted;
  });
}

} // namespace quendor
