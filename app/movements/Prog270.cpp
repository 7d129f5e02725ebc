/*
 * Registers under its own key the issue entry tab whose inherited entry block is set to material
 * numbers.
 */
#include "app/movements/Prog270.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaNumero_Inc", Tab, TForm270);

TForm270::TForm270(QWidget* parent) : TIssueEntryForm(parent, TEntryKey::Number) {
  setObjectName("Form270");
  setWindowTitle(QString::fromUtf8("Inclusão de Saídas - Por Número"));
}

} // namespace quendor
