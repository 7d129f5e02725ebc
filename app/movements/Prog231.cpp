/*
 * Opens as a tab a new goods receipt keyed by original number; true makes the shared form enter a
 * receipt.
 */
#include "app/movements/Prog231.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("ENT_EntradaNumFabric_Inc", Tab, TForm231);

TForm231::TForm231(QWidget* parent) : TReceiptEntryForm(parent, true, TEntryKey::Original) {
  setObjectName("Form231");
  setWindowTitle(QString::fromUtf8("Inclusão de Entradas - Por No. Original"));
}

} // namespace quendor
