/*
 * Puts the kit issue alteration tab together from shared parts: the list page is driven by Search,
 * the edit page by the inherited kit form. A filter run fills the list, and the alteration button
 * then loads the issue current there.
 */
#include "app/movements/Prog292.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog372.h"
#include "app/movements/issue_header.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_SaidaPorKit_Alt", Tab, TForm292);

TForm292::TForm292(QWidget* parent)
    : TIssueChangeTab(parent, "T19_NumSaida"), Search(*this, kIssueKitAlterationSearch) {
  setObjectName("Form292");
  setWindowTitle(QString::fromUtf8("Alteração de Saídas - Por Kit"));
  CreateHeader();
  CreateKitBlock({.KitColumnTitle = QString::fromUtf8("Kits que compõem esta saída"),
                  .GroupCaption = QString::fromUtf8(" Kits que compõem a saída")});
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm372>(owner); },
          "frNumSaida");
}

void TForm292::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm292::BotaoAlteraClick() {
  // The header is shown only once the document is open; a false result ends the click before it.
  if (!OpenKitDocument())
    return;
  ShowStoredHeader();
}

} // namespace quendor
