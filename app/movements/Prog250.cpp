/*
 * Opens as a tab a new requisition keyed by material number; the shared requisition form holds all
 * the behaviour.
 */
#include "app/movements/Prog250.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_RequisNumero_Inc", Tab, TForm250);

TForm250::TForm250(QWidget* parent) : TRequisitionEntryForm(parent, TEntryKey::Number) {
  setObjectName("Form250");
  setWindowTitle(QString::fromUtf8("Inclusão de Requisições - Por Número"));
}

} // namespace quendor
