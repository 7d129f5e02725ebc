/*
 * Builds the kit exclusion tab from the simple register's form, adding only its object name and
 * title.
 */
#include "app/registers/Prog144.h"

#include "app/core/form_registry.h"
#include "app/registers/kit_register.h"

namespace quendor {

QUENDOR_REGISTER_FORM("CAD_Kit_Exc", Tab, TForm144);

TForm144::TForm144(QWidget* parent) : TSimpleExclusionForm(KitsRegister(), parent) {
  setObjectName("Form144");
  setWindowTitle("Exclusão de Kit´s de Materiais");
}

} // namespace quendor
