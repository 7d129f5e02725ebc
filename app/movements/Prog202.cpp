/*
 * Registers the form under PED_Pedido_Alt and leaves the work to the shared alteration form, set
 * for orders.
 */
#include "app/movements/Prog202.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_Pedido_Alt", Tab, TForm202);

TForm202::TForm202(QWidget* parent) : TReceiptAlterationForm(parent, false) {
  setObjectName("Form202");
  setWindowTitle(QString::fromUtf8("Alteração de Pedidos"));
}

} // namespace quendor
