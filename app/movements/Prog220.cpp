/*
 * Opens as a tab a new goods receipt keyed by material number; true selects a receipt instead of
 * an order.
 */
#include "app/movements/Prog220.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("ENT_EntradaNumero_Inc", Tab, TForm220);

TForm220::TForm220(QWidget* parent) : TReceiptEntryForm(parent, true, TEntryKey::Number) {
  setObjectName("Form220");
  setWindowTitle(QString::fromUtf8("Inclusão de Entradas - Por Número"));
}

} // namespace quendor
