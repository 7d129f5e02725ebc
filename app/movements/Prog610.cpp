/*
 * Registers the by-bar-code loan entry tab and sets up the shared loan entry form with that key.
 */
#include "app/movements/Prog610.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoCodBarras_Inc", Tab, TForm610);

TForm610::TForm610(QWidget* parent) : TLoanEntryForm(parent, TEntryKey::BarCode) {
  setObjectName("Form610");
  setWindowTitle(QString::fromUtf8("Inclusão de Empréstimos - Por Cód. Barras"));
}

} // namespace quendor
