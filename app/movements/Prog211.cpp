/*
 * Opens as a tab a new purchase order keyed by original number; false selects an order, and the
 * shared entry form does the rest.
 */
#include "app/movements/Prog211.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("PED_PedidoNumFabric_Inc", Tab, TForm211);

TForm211::TForm211(QWidget* parent) : TReceiptEntryForm(parent, false, TEntryKey::Original) {
  setObjectName("Form211");
  setWindowTitle(QString::fromUtf8("Inclusão de Pedidos - Por No. Original"));
}

} // namespace quendor
