/*
 * Copies the page's kit into a fresh TContrT11_KITS and runs Validar, then Gravar, showing each
 * outcome over the form. A refusal ends the call before anything is written.
 */
#include "app/registers/kit_form_save.h"

#include "app/core/data_module.h"
#include "app/registers/kit_controller.h"
#include "app/registers/simple_register_controller.h"

#include <QWidget>

namespace quendor {

bool ValidateAndSaveKit(QWidget* form, const TSimpleRow& kit, platform::TDataSet& items, QWidget* nameEdit) {
  TContrT11_KITS controller;
  controller.OBJ_MODEL.F11_NUMKIT = kit.Number;
  controller.OBJ_MODEL.F11_NOMEKIT = kit.Name;
  controller.OBJ_MODEL.F11_DESATIVADO = kit.Deactivated;
  // Number 0 picks the inclusion check. The number a new kit receives stays in this local
  // controller, since `kit` is const and is not written back.
  if (!controller.Validar(kit.Number == 0 ? kInclusao : kAlteracao)) {
    DM().MyMessage(controller.MSG_MENSAGEM, "OK", platform::TDialogType::Error, form);
    nameEdit->setFocus();
    return false;
  }
  const bool saved = controller.Gravar(items);
  DM().MyMessage(controller.MSG_MENSAGEM, "OK",
                 saved ? platform::TDialogType::Information : platform::TDialogType::Error, form);
  return saved;
}

} // namespace quendor
