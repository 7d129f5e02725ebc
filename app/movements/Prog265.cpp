/*
 * Turns the requisition current in the list into an issue. The button handler passes its number to
 * Converte, which refuses a list cut short, collects the additional data in a dialog, copies it
 * into the controller's model and runs the conversion. The controller's message is shown either
 * way; only success goes on to the note and a new search.
 */
#include "app/movements/Prog265.h"

#include "app/core/activation_pause.h"
#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog266.h"
#include "app/movements/Prog370.h"
#include "app/movements/issue_controller.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_Requisicao_Conv", Tab, TForm265);

TForm265::TForm265(QWidget* parent)
    : TRequisitionConversionList(parent, kRequisitionConversionSearch, kRequisitionConversionItems,
                                 "Converte",
                                 QString::fromUtf8("Converte a requisição selecionada em saída.")) {
  setObjectName("Form265");
  setWindowTitle(QString::fromUtf8("Converte Requisição em Saída"));
}

// The inherited handler runs first; ActOnCurrentRow then gets the text for an empty selection, the
// question and the action, which receives the requisition's number.
void TForm265::BotaoExcluiClick() {
  TForm944::BotaoExcluiClick();
  ActOnCurrentRow(QString::fromUtf8("Não há requisição selecionada para ser convertido."),
                  QString::fromUtf8("Confirma a conversão da requisição ?"),
                  [this](int number) { Converte(number); });
}

void TForm265::Converte(int number) {
  // The item list holds at most MaxItems rows: what it shows is not the whole requisition.
  if (ItemsCutShort()) {
    DM().MyMessage(
        QString::fromUtf8("Este documento possui mais de 9.999 itens e não pode ser convertido nesta tela."),
        "OK", platform::TDialogType::Error, this);
    return;
  }
  // Declared outside the block because its model has to outlive the dialog: the inputs are copied
  // into it while they still exist, and the conversion runs after they are gone.
  TContrT19_SAID controller;
  {
    // Declared before the dialog and so destroyed after it: the pause covers the dialog's whole
    // life and ends before the conversion starts.
    TActivationPause pause(this);
    TForm266 dialog(this);
    dialog.frObs1->setText(QString::fromStdString(ClientDS1.FieldByName("T19_Obs1").AsString()));
    dialog.frObs2->setText(
        QString::fromUtf8("Requisição de ") +
        platform::ToQDate(ClientDS1.FieldByName("T19_DataRequis").AsDateTime()).toString("dd/MM/yyyy"));
    // Leaving here changes nothing, since the controller has not been called yet.
    if (dialog.exec() != QDialog::Accepted)
      return;
    TModelT19_SAID& model = controller.OBJ_MODEL;
    model.T19_OBS1 = dialog.frObs1->text();
    model.T19_OBS2 = dialog.frObs2->text();
    model.T19_DATA = dialog.frData->Date();
    model.T19_NF = dialog.frNumNota->text();
    model.T19_NUMCC = dialog.frNumCC->KeyValue();
  }
  controller.OBJ_MODEL.T19_NUMSAIDA = number;
  // A refusal returns before the note and the search, so the list stays as it was loaded.
  if (!controller.Converte(MemTable1)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
    return;
  }
  DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
  {
    TActivationPause pause(this);
    TForm370 note(this);
    note.frNumSaida->setText(QString::number(number));
    note.exec();
  }
  // Runs after exec() has returned, that is, once the note is closed.
  BotaoFiltrarClick();
}

} // namespace quendor
