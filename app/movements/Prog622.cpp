/*
 * Alters loans made of kits: the search lists them, and opening one fills the kit list and the
 * header before the focus moves to the date. OK saves the stored loan through the shared loan
 * form.
 */
#include "app/movements/Prog622.h"

#include "app/core/form_registry.h"
#include "app/movements/Prog620.h"
#include "app/movements/item_list.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_EmprestimoPorKit_Alt", Tab, TForm622);

TForm622::TForm622(QWidget* parent)
    : TLoanForm<TAlterationFormBase>(parent, "T21_NumEmprest"), Search(*this, {.KitItems = true}) {
  setObjectName("Form622");
  setWindowTitle(QString::fromUtf8("Alteração de Empréstimos - Por Kit"));
  CreateLoanHeader(TLoanEmployees::All, true);
  KitBlock = CreateLoanKitBlock(this, GroupBox1, MemTable1, true);
  // Runs before a kit is removed, and false keeps it. The kit row's own return date decides: empty
  // allows removal, filled refuses it. KitBlock must exist before this is set.
  KitBlock->BeforeRemove = [this] {
    if (KitBlock->MemTable3.FieldByName(kMemDevolucao).IsNull())
      return true;
    Refuse(QString::fromUtf8("Este Kit já foi devolvido e por isso não pode ser mais excluído."),
           KitBlock->frNumKit);
    return false;
  };
  SetLoanNote(true);
}

void TForm622::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm622::BotaoAlteraClick() {
  if (!OpenKitLoan(false, KitBlock->MemTable3))
    return;
  ShowStoredHeader();
  frData->setFocus();
}

void TForm622::BotaoOKClick() {
  SaveStoredLoan();
}

} // namespace quendor
