/*
 * Opens as a tab the alteration of stored goods receipts; the shared alteration form, passed true,
 * does the work.
 */
#include "app/movements/Prog222.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("ENT_Entrada_Alt", Tab, TForm222);

TForm222::TForm222(QWidget* parent) : TReceiptAlterationForm(parent, true) {
  setObjectName("Form222");
  setWindowTitle(QString::fromUtf8("Alteração de Entradas"));
}

} // namespace quendor
