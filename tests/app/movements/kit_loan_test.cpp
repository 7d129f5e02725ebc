// The kit loan tabs driven through the real main window: a kit loan saved by kit (each kit exploded
// into its materials, no balance check, a number of kits of 0 taken as 1), changed (a kit removed, one
// added, the balances moved by the difference) and returned kit by kit (only the rows of the kit marked
// are dated and credited, also where two kits share a material); a returned kit is never removed, and
// the loan is listed for return until every kit is back.

#include "app/movements/Prog620.h"
#include "app/movements/Prog622.h"
#include "app/movements/Prog628.h"
#include "platform/ui/date_edit.h"
#include "tests/app/movements/loan_window_fixture.h"
#include "tests/app/movements/note_capture.h"

namespace quendor::testing {
namespace kit_loan_test {

class KitLoanWindows : public LoanWindowFixture {
protected:
  // Names kit `kit` in `block`, types `kits` and presses "Adicionar Kit".
  void AddKit(TKitBlock* block, const QString& kit, const QString& kits, TSteps steps = {}) {
    TypeAndLeave(block->frNumKit, kit);
    Type(block->frQtdKit, kits);
    Click(block->BotaoAdicionaKit, std::move(steps));
  }
};

TEST_F(KitLoanWindows, AKitLoanIsSavedByKitAndChangedByTheDifferenceOfItsKits) {
  StartLoans();
  auto* entry = OpenTab<TForm620>("EMP_EmprestimoPorKit_Inc", "Form620");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->windowTitle(), QString::fromUtf8("Inclusão de Empréstimos - Por Kit"));
  TBoxLog log;
  // A deactivated kit is refused as it is typed.
  TypeAndLeave(entry->KitBlock->frNumKit, "8", {Box(log)});
  EXPECT_EQ(entry->KitBlock->frNumKit->text(), "0");
  // 3 KIT OBRA (6 PARAFUSO, 3 PORCA: no balance check) and 0 KIT FINO, taken as 1.
  AddKit(entry->KitBlock, "7", "3");
  AddKit(entry->KitBlock, "9", "0");
  EXPECT_EQ(Column(entry->KitBlock->DBGrid2, 1), QStringList({"KIT OBRA", "KIT FINO"}));
  EXPECT_EQ(Column(entry->KitBlock->DBGrid2, 2), QStringList({"3", "1"}));
  Choose(entry->frNumFunc, "ANA SILVA");
  std::string note;
  Click(entry->BotaoOK, {Box(log), NoteStep("Form672", note)});
  ExpectTextsInOrder(note, {"000001", "ANA SILVA"});
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|6|7|3|", "2|3|7|3|", "1|1|9|1|", "3|2|9|1|"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|3", "2|2", "3|6"}));
  // A new loan starts.
  EXPECT_EQ(Column(entry->KitBlock->DBGrid2, 1), QStringList());
  EXPECT_EQ(entry->frNumFunc->Text(), "");

  auto* change = OpenTab<TForm622>("EMP_EmprestimoPorKit_Alt", "Form622");
  ASSERT_NE(change, nullptr);
  ASSERT_EQ(Search(change, 1, "ANA"), QStringList({"1"}));
  Click(change->BotaoAltera);
  ASSERT_EQ(change->PageControl1->currentWidget(), change->TabSheet2);
  EXPECT_EQ(QApplication::focusWidget(), change->frData->Edit());
  EXPECT_EQ(Column(change->KitBlock->DBGrid2, 1), QStringList({"KIT FINO", "KIT OBRA"}));
  // KIT OBRA removed, then added again with 1 kit.
  ClickRow(change->KitBlock->DBGrid2, 1);
  Click(change->KitBlock->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  AddKit(change->KitBlock, "7", "1");
  Type(change->frObs1, "obra sul");
  Click(change->BotaoOK, {Box(log), NoteStep("Form672", note)});
  EXPECT_EQ(change->PageControl1->currentWidget(), change->TabSheet1);
  EXPECT_EQ(Loans().front(), "1|1|" + Today() + "|OBRA SUL||");
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|1|9|1|", "3|2|9|1|", "1|2|7|1|", "2|1|7|1|"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|7", "2|4", "3|6"}));
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("Número do kit inexistente ou desativado."), kLoanSaved,
                                  QString::fromUtf8("Confirma a exclusão do kit ?"), kLoanSaved}));
}

TEST_F(KitLoanWindows, KitsAreReturnedOneByOneAndAReturnedKitIsNeverRemoved) {
  // KIT OBRA and KIT FINO share PARAFUSO.
  Lend(1, {OfKit(1, 2, 7, 1), OfKit(2, 1, 7, 1), OfKit(1, 1, 9, 1), OfKit(3, 2, 9, 1)});
  StartLoans();
  ASSERT_EQ(Balances(), (std::vector<std::string>{"1|7", "2|4", "3|6"}));
  auto* form = OpenTab<TForm628>("EMP_EmprestimoDevolucaoKit", "Form628");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Devolução dos Empréstimos - Por Kit"));
  ASSERT_EQ(Search(form, 1, ""), QStringList({"1"}));
  Click(form->BotaoAltera);
  EXPECT_EQ(form->PageControl1->tabText(1), QString::fromUtf8("Alteração"));
  EXPECT_EQ(QApplication::focusWidget(), form->frObs1);
  EXPECT_TRUE(form->KitBlock->frNumKit->isHidden());
  EXPECT_EQ(form->KitBlock->BotaoExcluiMaterial->text(), QString::fromUtf8("Devolução"));
  EXPECT_EQ(Column(form->KitBlock->DBGrid2, 1), QStringList({"KIT FINO", "KIT OBRA"}));

  TBoxLog log;
  // KIT FINO marked; a second press only moves the focus.
  ClickRow(form->KitBlock->DBGrid2, 0);
  Click(form->KitBlock->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  const QString today = QString::fromStdString(Today());
  EXPECT_EQ(Column(form->KitBlock->DBGrid2, 3), QStringList({today, ""}));
  Click(form->KitBlock->BotaoExcluiMaterial);
  EXPECT_EQ(QApplication::focusWidget(), form->frObs1);
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form672", note)});
  // Only KIT FINO's rows, its PARAFUSO included, are dated and credited.
  EXPECT_EQ(LoanItems(1),
            (std::vector<std::string>{"1|2|7|1|", "2|1|7|1|", "1|1|9|1|" + Today(), "3|2|9|1|" + Today()}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|8", "2|4", "3|8"}));
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList({"1"}));

  // The alteration shows KIT FINO returned: it cannot be removed, and OK without a change leaves
  // every row and balance as it was.
  auto* change = OpenTab<TForm622>("EMP_EmprestimoPorKit_Alt", "Form622");
  ASSERT_NE(change, nullptr);
  ASSERT_EQ(Search(change, 0, "1"), QStringList({"1"}));
  Click(change->BotaoAltera);
  EXPECT_EQ(Column(change->KitBlock->DBGrid2, 3), QStringList({today, ""}));
  ClickRow(change->KitBlock->DBGrid2, 0);
  Click(change->KitBlock->BotaoExcluiMaterial, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), change->KitBlock->frNumKit);
  Click(change->BotaoOK, {Box(log), NoteStep("Form672", note)});
  EXPECT_EQ(LoanItems(1),
            (std::vector<std::string>{"1|1|9|1|" + Today(), "3|2|9|1|" + Today(), "1|2|7|1|", "2|1|7|1|"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|8", "2|4", "3|8"}));

  // The rest, by a double click: the loan is no longer listed for return.
  form = OpenTab<TForm628>("EMP_EmprestimoDevolucaoKit", "Form628");
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Search(form, 0, "1"), QStringList({"1"}));
  Click(form->BotaoAltera);
  EXPECT_EQ(Column(form->KitBlock->DBGrid2, 1), QStringList({"KIT OBRA"}));
  Through({Box(log, QMessageBox::Yes)}, [form] { DoubleClickRow(form->KitBlock->DBGrid2, 0); });
  Click(form->BotaoOK, {Box(log), NoteStep("Form672", note)});
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|10", "2|5", "3|8"}));
  EXPECT_TRUE(form->DBGrid1->isHidden());

  const QString confirm = QString::fromUtf8("Confirma a devolução do kit ?");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{
                confirm, kLoanSaved,
                QString::fromUtf8("Este Kit já foi devolvido e por isso não pode ser mais excluído."),
                kLoanSaved, confirm, kLoanSaved}));
}

} // namespace kit_loan_test
} // namespace quendor::testing
