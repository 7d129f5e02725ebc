/*
 * Opens as a tab the deletion of goods receipts, leaving the work to the shared exclusion form.
 */
#include "app/movements/Prog224.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("ENT_Entrada_Exc", Tab, TForm224);

TForm224::TForm224(QWidget* parent) : TReceiptExclusionForm(parent, true) {
  setObjectName("Form224");
  setWindowTitle(QString::fromUtf8("Exclusão de Entradas"));
}

} // namespace quendor
