/*
 * Registers the by-number loan entry tab and sets up the shared loan entry form with the number
 * key.
 */
#include "app/movements/Prog600.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoNumero_Inc", Tab, TForm600);

TForm600::TForm600(QWidget* parent) : TLoanEntryForm(parent, TEntryKey::Number) {
  setObjectName("Form600");
  setWindowTitle(QString::fromUtf8("Inclusão de Empréstimos - Por Número"));
}

} // namespace quendor
