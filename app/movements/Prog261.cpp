/*
 * Registers under its own key the requisition entry tab whose inherited entry block is set to
 * original numbers.
 */
#include "app/movements/Prog261.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_RequisNumFabric_Inc", Tab, TForm261);

TForm261::TForm261(QWidget* parent) : TRequisitionEntryForm(parent, TEntryKey::Original) {
  setObjectName("Form261");
  setWindowTitle(QString::fromUtf8("Inclusão de Requisições - Por No. Original"));
}

} // namespace quendor
