/*
 * Registers the form under PED_Pedido_Exc and leaves the work to the shared exclusion form, set
 * for orders.
 */
#include "app/movements/Prog204.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_Pedido_Exc", Tab, TForm204);

TForm204::TForm204(QWidget* parent) : TReceiptExclusionForm(parent, false) {
  setObjectName("Form204");
  setWindowTitle(QString::fromUtf8("Exclusão de Pedidos"));
}

} // namespace quendor
