/*
 * Puts the supplier fields in the inclusion template; OK validates and saves them, and success
 * clears the form as Cancel does.
 */
#include "app/registers/Prog150.h"

#include "app/core/form_registry.h"
#include "app/registers/supplier_controller.h"
#include "app/registers/supplier_save.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Fornecedor_Inc", Tab, TForm150);

TForm150::TForm150(QWidget* parent) : TForm940(parent), Fields(GroupBox1, false) {
  setObjectName("Form150");
  setWindowTitle("Inclusão de Fornecedores");
  BotaoCancelaClick();
}

void TForm150::BotaoOKClick() {
  // Number 0 accompanies kInclusao; on false the entry stays.
  if (ValidateAndSaveSupplier(this, Fields, TContrT08_FORN::kInclusao, 0))
    BotaoCancelaClick();
}

void TForm150::BotaoCancelaClick() {
  Fields.Clear();
}

} // namespace quendor
