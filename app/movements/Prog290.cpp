/*
 * Sets up the issue entry tab for kits: the base form receives kit block options in place of an
 * entry key.
 */
#include "app/movements/Prog290.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog372.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaPorKit_Inc", Tab, TForm290);

TForm290::TForm290(QWidget* parent)
    : TIssueEntryForm(parent,
                      TKitBlockOptions{.KitColumnTitle = QString::fromUtf8("Kits que compõem esta saída"),
                                       .GroupCaption = QString::fromUtf8(" Kits que compõem a saída")}) {
  setObjectName("Form290");
  setWindowTitle(QString::fromUtf8("Inclusão de Saídas - Por Kit"));
  // Set in the constructor so that this tab's saves open the kit note.
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm372>(owner); },
          "frNumSaida");
}

} // namespace quendor
