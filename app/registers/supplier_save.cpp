/*
 * Works in two steps with a controller each: the first receives only the number, name and CNPJ and
 * validates them, the second receives every input and saves.
 */
#include "app/registers/supplier_save.h"

#include "app/core/data_module.h"
#include "app/registers/supplier_controller.h"
#include "app/registers/supplier_fields.h"

namespace quendor {

bool ValidateAndSaveSupplier(QWidget* form, TSupplierFields& fields, const QString& operation, int number) {
  {
    TContrT08_FORN controller;
    controller.OBJ_MODEL.T08_NUMFORNEC = number;
    controller.OBJ_MODEL.T08_FORNECEDOR = fields.frNome->text();
    controller.OBJ_MODEL.T08_CNPJ = fields.frCNPJ->text();
    if (!controller.Validar(operation)) {
      // Validar returns false for the duplicate-name question too, so only the focus code tells it
      // from a refusal; Yes falls through to the save.
      if (controller.MSG_FOCO == TContrT08_FORN::kFocoNomeDuplicado) {
        if (DM().MyMessage(controller.MSG_MENSAGEM, "YesNo", platform::TDialogType::Confirmation, form) !=
            platform::kResultYes)
          return false;
      } else {
        fields.PageControl2->setCurrentWidget(fields.TabSheet3);
        DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, form);
        fields.FocusFor(controller.MSG_FOCO);
        return false;
      }
    }
  }
  TContrT08_FORN controller;
  fields.Fill(controller.OBJ_MODEL);
  // Fill does not set the number; left at 0, an alteration would be taken for a new supplier.
  controller.OBJ_MODEL.T08_NUMFORNEC = number;
  const bool saved = controller.Gravar();
  DM().MyMessage(controller.MSG_MENSAGEM, "OK",
                 saved ? platform::TDialogType::Information : platform::TDialogType::Error, form);
  return saved;
}

} // namespace quendor
