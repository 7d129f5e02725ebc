/*
 * Carries a loan return from search to storage. Search lists loans with rows still out,
 * ShowLoanHeader shows the chosen one, and ConfirmReturn followed by MarkReturned dates rows in a
 * memory list. BotaoOKClick then passes MemTable1 to Devolver, and a refusal ends there without
 * FinishChange.
 */
#include "app/movements/loan_return_form.h"

#include "app/movements/item_list.h"
#include "platform/ui/date_convert.h"

#include <QDate>

namespace quendor {

// Search comes after the base because its constructor already uses the form's Panel6, Label1 and
// DBGrid1.
TLoanReturnForm::TLoanReturnForm(QWidget* parent, bool kits)
    : TLoanForm<TAlterationFormBase>(parent, "T21_NumEmprest"),
      Search(*this, {.KitItems = kits, .ItemsOut = true}) {
}

void TLoanReturnForm::CreateReturnHeader(bool obs1Upper) {
  CreateLoanHeader(TLoanEmployees::All, obs1Upper);
  frData->setEnabled(false);
  frNumFunc->setEnabled(false);
}

void TLoanReturnForm::BotaoFiltrarClick() {
  PageControl1->setCurrentWidget(TabSheet1);
  Search.Filter();
}

void TLoanReturnForm::ShowLoanHeader() {
  ShowStoredHeader();
  frObs1->setFocus();
}

// The tests for a current row come first, since the date is read from that row. A row that already
// has a date returns false without a question, so its mark is not written twice.
bool TLoanReturnForm::ConfirmReturn(platform::TMemTable& list, const QString& question) {
  if (!list.Active() || list.IsEmpty() || list.Eof())
    return false;
  if (!list.FieldByName(kMemDevolucao).IsNull()) {
    frObs1->setFocus();
    return false;
  }
  return DM().MyMessage(question, "YesNo", platform::TDialogType::Confirmation, this) == platform::kResultYes;
}

void TLoanReturnForm::MarkReturned(platform::TMemTable& list) {
  try {
    list.Edit();
    list.FieldByName(kMemDevolucao).SetAsDateTime(platform::ToDateTime(QDate::currentDate()));
    list.Post();
  } catch (const std::exception&) {
    // A row that cannot be marked stays out; the list shows it so.
    list.Cancel();
  }
}

void TLoanReturnForm::BotaoOKClick() {
  // No validation: the date and the employee are the stored ones, and Devolver writes neither.
  FillLoanModel(DocumentNumber());
  if (!objController.Devolver(MemTable1)) {
    Refuse(objController.MSG_MENSAGEM, nullptr);
    return;
  }
  FinishChange(objController.MSG_MENSAGEM);
}

} // namespace quendor
