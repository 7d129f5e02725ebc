/*
 * Opens as a tab a new requisition made of kits. The kit options passed to the shared entry form
 * replace the material key, and the constructor then adjusts one caption and the note.
 */
#include "app/movements/Prog256.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog376.h"

#include <QLabel>

namespace quendor {

QUENDOR_REGISTER_FORM("REQ_RequisPorKit_Inc", Tab, TForm256);

TForm256::TForm256(QWidget* parent)
    : TRequisitionEntryForm(
          parent, TKitBlockOptions{.KitColumnTitle = QString::fromUtf8("Kits que compõem esta requisição"),
                                   .GroupCaption = QString::fromUtf8(" Kits que compõem a requisição ")}) {
  setObjectName("Form256");
  setWindowTitle(QString::fromUtf8("Inclusão de Requisições - Por Kit"));
  // The label is found by object name; if none matches, the caption simply stays as built.
  if (auto* label = findChild<QLabel*>("Label_frNumFunc"))
    label->setText(QString::fromUtf8("Funcionário"));
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm376>(owner); },
          "frNumRequis");
}

} // namespace quendor
