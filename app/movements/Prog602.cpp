/*
 * Joins the loan form, the alteration pages and the loan search into one tab. The filter fills the
 * list, the alteration button loads the current loan's items and then its header, and OK saves
 * what the edit page holds. Removal is intercepted here to protect returned items.
 */
#include "app/movements/Prog602.h"

#include "app/core/form_registry.h"
#include "app/movements/item_list.h"
#include "app/movements/loan_items.h"

namespace quendor {

QUENDOR_REGISTER_FORM("EMP_Emprestimo_Alt", Tab, TForm602);

namespace {

// The refusal of removing an item that came back.
const char* const kLoanItemReturned = "Este item já foi devolvido e por isso não pode ser mais excluído.";

} // namespace

TForm602::TForm602(QWidget* parent)
    : TLoanForm<TAlterationFormBase>(parent, "T21_NumEmprest"), Search(*this, {}) {
  setObjectName("Form602");
  setWindowTitle(QString::fromUtf8("Alteração de Empréstimos"));
  CreateLoanHeader(TLoanEmployees::All);
  CreateLoanItemGroup({.Key = TEntryKey::Number}, true);
  SetLoanNote(false);
}

void TForm602::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TForm602::BotaoAlteraClick() {
  if (!OpenDocument(LoanItemsStatement(false)))
    return;
  ShowStoredHeader();
  frData->setFocus();
}

void TForm602::BotaoOKClick() {
  SaveStoredLoan();
}

// A filled kMemDevolucao marks a returned item. The table is checked for being open and on a row
// before the field is read; otherwise the base method handles the click.
void TForm602::BotaoExcluiMaterialClick() {
  if (MemTable1.Active() && !MemTable1.Eof() && !MemTable1.FieldByName(kMemDevolucao).IsNull()) {
    Refuse(QString::fromUtf8(kLoanItemReturned), frNumMaterial);
    return;
  }
  TLoanForm<TAlterationFormBase>::BotaoExcluiMaterialClick();
}

} // namespace quendor
