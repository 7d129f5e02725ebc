/*
 * Returns single loan items: opening a loan loads its items into MemTable1, and the return button
 * then marks the current row of that table once the question is confirmed.
 */
#include "app/movements/Prog626.h"

#include "app/core/form_registry.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_items.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoDevolucao", Tab, TForm626);

// The false given to the base, to CreateReturnHeader and to SetLoanNote is the counterpart of the
// true TForm628 gives; the three must agree.
TForm626::TForm626(QWidget* parent) : TLoanReturnForm(parent, false) {
  setObjectName("Form626");
  setWindowTitle(QString::fromUtf8("Devolução dos Empréstimos"));
  PageControl1->setTabText(PageControl1->indexOf(TabSheet2), QString::fromUtf8("Devolução"));
  CreateReturnHeader(false);
  CreateLoanItemGroup({.RemoveCaption = QString::fromUtf8("Devolução"), .ShowItemInputs = false}, true);
  BotaoExcluiMaterial->setToolTip("Devolve item selecionado");
  SetLoanNote(false);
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
