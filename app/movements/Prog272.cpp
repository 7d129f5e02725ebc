/*
 * Changes an issue already stored. The search fills the list, BotaoAlteraClick loads the chosen
 * issue's rows and then its header, and the inherited item block calls back into CheckItemStock
 * and ValidateItem for the rules that belong to issues.
 */
#include "app/movements/Prog272.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/movements/Prog370.h"
#include "app/movements/issue_header.h"

namespace quendor {

QUENDOR_REGISTER_FORM("SAI_Saida_Alt", Tab, TForm272);

TForm272::TForm272(QWidget* parent)
    : TIssueChangeTab(parent, "T19_NumSaida"), Search(*this, kIssueAlterationSearch) {
  setObjectName("Form272");
  setWindowTitle(QString::fromUtf8("Alteração de Saídas"));
  CreateHeader();
  CreateItemGroup({.Key = TEntryKey::Number,
                   .GroupCaption = QString::fromUtf8(" Itens que compõem a saída"),
                   .NameColumnTitle = QString::fromUtf8("Itens que compõem esta saída"),
                   .DuplicateText = QString::fromUtf8("Este item já foi adicionado a esta saída.")});
  // The note is passed as a factory, so a new dialog can be made for each use, together with the
  // name of its issue number input.
  SetNote([](QWidget* owner) -> std::unique_ptr<QDialog> { return std::make_unique<TForm370>(owner); },
          "frNumSaida");
}

// Goes back to the list page first, so the result is visible even when the search starts from the
// edit page.
void TForm272::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm272::BotaoAlteraClick() {
  // The aliases carry the MEM_ names the item rows use. The query does not filter on T20_NumKit,
  // so rows that came from a kit are loaded too, with their kit number and count. If the issue
  // does not open, the header is left alone.
  if (!OpenDocument(
          {"Select T20_NumMaterial  as MEM_NumMaterial, ", "       T20_Qtd          as MEM_Qtd        , ",
           "       T20_Valor        as MEM_Valor      , ", "       T20_Total        as MEM_Total      , ",
           "       T04_NomeMaterial as MEM_Material   , ", "       T20_NumKit       as MEM_NumKit     , ",
           "       T20_QtdKit       as MEM_QtdKit       ", "From   T20_SAI2, T04_MATE", "Where ",
           "T20_NumMaterial = T04_NumMaterial and ", "T20_NumSaida = :P0      ",
           "Order by T04_NomeMaterial"}))
    return;
  ShowStoredHeader();
}

bool TForm272::CheckItemStock() {
  // The balance shown already counts this issue's own stored quantities, which the save gives back
  // first: the warnings read it as it stands.
  if (IssueStockCheck(this, frSaldo->Value(), frQtd->Value(), vEstoqMinimo))
    return true;
  KeyInput->setFocus();
  return false;
}

// The callback puts the material, quantity and value into the controller's model; CheckItem
// decides when to run it.
bool TForm272::ValidateItem(int material) {
  return CheckItem(objController, [&] {
    SetIssueItem(objController.OBJ_MODEL, material, frQtd->Value(), frValor->Value());
  });
}

} // namespace quendor
