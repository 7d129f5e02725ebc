/*
 * Registers the by-original-number loan entry tab, passing the shared form that key and its own
 * removal caption.
 */
#include "app/movements/Prog611.h"

#include "app/core/form_registry.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoNumFabric_Inc", Tab, TForm611);

TForm611::TForm611(QWidget* parent) : TLoanEntryForm(parent, TEntryKey::Original, "Exclui Item") {
  setObjectName("Form611");
  setWindowTitle(QString::fromUtf8("Inclusão de Empréstimos - Por Num. Original"));
}

} // namespace quendor
