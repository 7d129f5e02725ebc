/*
 * Registers under its own key the issue entry tab whose inherited entry block is set to bar codes.
 */
#include "app/movements/Prog280.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaCodBarras_Inc", Tab, TForm280);

TForm280::TForm280(QWidget* parent) : TIssueEntryForm(parent, TEntryKey::BarCode) {
  setObjectName("Form280");
  setWindowTitle(QString::fromUtf8("Inclusão de Saídas - Por Cód. Barras"));
}

} // namespace quendor
