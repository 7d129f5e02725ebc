/*
 * Turns a stored purchase order into a goods receipt. The base list supplies the search and the
 * current row; the button's handler confirms, collects the receipt's data in a modal dialog and
 * passes it, with the listed items, to a controller that lives for one conversion. Only a success
 * opens the note and searches the list again.
 */
#include "app/movements/Prog215.h"

#include "app/core/activation_pause.h"
#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog216.h"
#include "app/movements/Prog315.h"
#include "app/movements/receipt_controller.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/text_edit.h"

#include <memory>

namespace quendor {

QUENDOR_REGISTER_FORM("PED_Pedido_Conv", Tab, TForm215);

TForm215::TForm215(QWidget* parent)
    : TOrderConversionList(parent, kOrderConversionSearch, kOrderConversionItems, "Converte",
                           "Converte o pedido selecionado em entrada de materiais") {
  setObjectName("Form215");
  setWindowTitle("Converte Pedido em Entrada");
}

void TForm215::BotaoExcluiClick() {
  ActOnCurrentRow(
      QString::fromUtf8("Não há pedido selecionado para ser convertido."),
      QString::fromUtf8("Confirma a conversão do pedido ?"), [this](int number) {
        TContrT17_ENTR controller;
        bool alteraCusto = false;
        {
          // The block ends the pause and destroys the dialog before the conversion starts, so
          // every field must be copied into the model inside it; alteraCusto is declared outside
          // because Converte needs it later.
          TActivationPause pause(this);
          TForm216 dialog(this);
          dialog.frObs1->setText(QString::fromStdString(ClientDS1.FieldByName("T17_Obs1").AsString()));
          // A null order date becomes an invalid QDate, which formats as empty text; 5 March 2024
          // gives "Ped. de compra de 05/03/2024".
          const QDate ordered = ClientDS1.FieldByName("T17_DataPedido").IsNull()
                                    ? QDate()
                                    : platform::ToQDate(ClientDS1.FieldByName("T17_DataPedido").AsDateTime());
          dialog.frObs2->setText("Ped. de compra de " + ordered.toString("dd/MM/yyyy"));
          if (dialog.exec() != QDialog::Accepted)
            return;
          TModelT17_ENTR& model = controller.OBJ_MODEL;
          model.T17_OBS1 = dialog.frObs1->text();
          model.T17_OBS2 = dialog.frObs2->text();
          model.T17_DATA = dialog.frData->Date();
          model.T17_NF = dialog.frNumNota->text();
          alteraCusto = dialog.CheckBox1->isChecked();
        }
        controller.OBJ_MODEL.T17_NUMENTRADA = number;
        if (!controller.Converte(MemTable1, alteraCusto)) {
          DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, this);
          // A refused conversion leaves the list as it was and opens no note.
          return;
        }
        DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Information, this);
        {
          TActivationPause pause(this);
          TForm315 note(this);
          note.frNumEntrada->setText(QString::number(number));
          note.exec();
        }
        // exec() blocks, so the new search waits until the note is closed.
        BotaoFiltrarClick();
      });
}

} // namespace quendor
