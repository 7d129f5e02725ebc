/*
 * Takes a form's material through two controllers: one is filled for validation and checked, the
 * other is filled for saving and written. A refusal ends the call after focusing an input, while a
 * duplicate name answered with Yes carries on to the save.
 */
#include "app/registers/material_save.h"

#include "app/core/data_module.h"
#include "app/registers/material_controller.h"
#include "app/registers/material_fields.h"

namespace quendor {

bool ValidateAndSaveMaterial(QWidget* form, TMaterialFields& fields, const QString& operation, int number) {
  {
    TContrT04_MATE controller;
    controller.OBJ_MODEL.T04_NUMMATERIAL = number;
    fields.FillForValidation(controller.OBJ_MODEL);
    if (!controller.Validar(operation)) {
      if (controller.MSG_FOCO == TContrT04_MATE::kFocoNomeDuplicado) {
        if (DM().MyMessage(controller.MSG_MENSAGEM, "YesNo", platform::TDialogType::Confirmation, form) !=
            platform::kResultYes) {
          fields.frNome->setFocus();
          return false;
        }
      } else {
        DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, form);
        fields.FocusFor(controller.MSG_FOCO);
        return false;
      }
    }
  }
  // Filled afresh by FillForSaving, so nothing that FillForValidation or Validar put in the first
  // model reaches the save.
  TContrT04_MATE controller;
  controller.OBJ_MODEL.T04_NUMMATERIAL = number;
  fields.FillForSaving(controller.OBJ_MODEL);
  const bool saved = controller.Gravar();
  DM().MyMessage(controller.MSG_MENSAGEM, "OK",
                 saved ? platform::TDialogType::Information : platform::TDialogType::Error, form);
  return saved;
}

} // namespace quendor
