/*
 * Registers under its own key the requisition entry tab whose inherited entry block is set to bar
 * codes.
 */
#include "app/movements/Prog260.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_RequisCodBarra_Inc", Tab, TForm260);

TForm260::TForm260(QWidget* parent) : TRequisitionEntryForm(parent, TEntryKey::BarCode) {
  setObjectName("Form260");
  setWindowTitle(QString::fromUtf8("Inclusão de Requisições - Por Cód. Barras"));
}

} // namespace quendor
