/*
 * Registers under its own key the issue entry tab whose inherited entry block is set to original
 * numbers.
 */
#include "app/movements/Prog281.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaNumFabric_Inc", Tab, TForm281);

TForm281::TForm281(QWidget* parent) : TIssueEntryForm(parent, TEntryKey::Original) {
  setObjectName("Form281");
  setWindowTitle(QString::fromUtf8("Inclusão de Saídas - Por Num. Original"));
}

} // namespace quendor
