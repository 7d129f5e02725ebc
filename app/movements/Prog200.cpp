/*
 * Registers the form under PED_PedidoNumero_Inc and fixes the shared entry form to orders with
 * materials keyed by number.
 */
#include "app/movements/Prog200.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_PedidoNumero_Inc", Tab, TForm200);

TForm200::TForm200(QWidget* parent) : TReceiptEntryForm(parent, false, TEntryKey::Number) {
  setObjectName("Form200");
  setWindowTitle(QString::fromUtf8("Inclusão de Pedidos - Por Número"));
}

} // namespace quendor
