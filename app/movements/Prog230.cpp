/*
 * Opens as a tab a new goods receipt keyed by bar code; true makes the shared form enter a
 * receipt.
 */
#include "app/movements/Prog230.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("ENT_EntradaCodBarra_Inc", Tab, TForm230);

TForm230::TForm230(QWidget* parent) : TReceiptEntryForm(parent, true, TEntryKey::BarCode) {
  setObjectName("Form230");
  setWindowTitle(QString::fromUtf8("Inclusão de Entradas - Por Cód. Barras"));
}

} // namespace quendor
