#include "app/movements/Prog626.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog670.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_items.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoDevolucao", Tab, TForm626);

TForm626::TForm626(QWidget* parent) : TLoanReturnForm(parent, false) {
  setObjectName("Form626");
  setWindowTitle(QString::fromUtf8("Devolução dos Empréstimos"));
  PageControl1->setTabText(PageControl1->indexOf(TabSheet2), QString::fromUtf8("Devolução"));
  CreateReturnHeader(false);
  CreateItemGroup({.GroupCaption = QString::fromUtf8(" Itens que compõem o empréstimo "),
                   .NameColumnTitle = QString::fromUtf8("Itens que compõem este empréstimo"),
                   .RemoveCaption = QString::fromUtf8("Devolução"),
                   .ShowValue = false,
                   .ShowItemInputs = false});
  BotaoExcluiMaterial->setToolTip("Devolve item selecionado");
  DBGrid2->SetColumns({{kMemNumMaterial, "No.Item", {}},
                       {kMemMaterial, QString::fromUtf8("Itens que compõem este empréstimo"), {}},
                       {kMemQtd, "Qtd.", {}},
                       {kMemDevolucao, QString::fromUtf8("Devolução"), {}}});
  SetNote([](QWidget* parent) { return std::unique_ptr<QDialog>(new TForm670(parent)); }, "frNumEmprest");
}

void TForm626::BotaoAlteraClick() {
  if (OpenDocument(LoanItemsStatement(true)))
    ShowLoanHeader();
}

void TForm626::BotaoExcluiMaterialClick() {
  if (ConfirmReturn(MemTable1, QString::fromUtf8("Confirma a devolução do item ?")))
    MarkReturned(MemTable1);
}

} // namespace quendor
