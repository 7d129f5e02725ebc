/*
 * Opens as a tab a new purchase order keyed by bar code; false tells the shared entry form to make
 * an order rather than a receipt.
 */
#include "app/movements/Prog210.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_PedidoCodBarra_Inc", Tab, TForm210);

TForm210::TForm210(QWidget* parent) : TReceiptEntryForm(parent, false, TEntryKey::BarCode) {
  setObjectName("Form210");
  setWindowTitle(QString::fromUtf8("Inclusão de Pedidos - Por Cód. Barras"));
}

} // namespace quendor
