// The loan alteration tab driven through the real main window: only loans holding an item lent by
// itself are listed; a loan opens with every item, a returned one showing its date, refused for removal
// and for a second addition; OK gives back the items still out and lends the list again, the returned
// row untouched; a header refused, and a loan returned meanwhile elsewhere, change nothing.

#include "app/movements/Prog602.h"
#include "platform/ui/date_edit.h"
#include "tests/app/movements/loan_window_fixture.h"
#include "tests/app/movements/note_capture.h"

namespace quendor::testing {
namespace loan_alteration_test {

class LoanAlterationWindow : public LoanWindowFixture {
protected:
  // Loan 1 of ANA SILVA: PARAFUSO 3 out, PORCA 2 returned on 01/06/2024; loan 2 of CAIO: kit 7 only;
  // loan 3 of ANA SILVA: a header alone.
  void SetUp() override {
    LoanWindowFixture::SetUp();
    Lend(1, {Single(1, 3), Single(2, 2)}, "OBRA");
    Lend(3, {OfKit(1, 2, 7, 1), OfKit(2, 1, 7, 1)});
    Lend(1, {});
    ReturnRows(1, Sequencials(1, 2));
    StartLoans();
    ASSERT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|4", "3|8"}));
  }
  static const QString kReturned;
};

const QString LoanAlterationWindow::kReturned =
    QString::fromUtf8("Este item já foi devolvido e por isso não pode ser mais excluído.");

TEST_F(LoanAlterationWindow, TheItemsStillOutAreLentAgainFromTheListAndTheReturnedRowStays) {
  auto* form = OpenTab<TForm602>("EMP_Emprestimo_Alt", "Form602");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Alteração de Empréstimos"));
  // The kit loan and the header alone are not listed.
  EXPECT_EQ(Search(form, 1, ""), QStringList({"1"}));
  EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "No. Empr.");
  EXPECT_EQ(Search(form, 0, "1"), QStringList({"1"}));
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o No. Empréstimo"));

  Click(form->BotaoAltera);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->frData->Date(), QDate(2024, 5, 10));
  EXPECT_EQ(form->frNumFunc->Text(), "ANA SILVA");
  EXPECT_EQ(form->frObs1->text(), "OBRA");
  EXPECT_EQ(QApplication::focusWidget(), form->frData->Edit());
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"", "01/06/2024"}));
  // A deactivated employee is offered for a stored loan.
  ASSERT_EQ(form->frNumFunc->count(), 3);
  EXPECT_EQ(form->frNumFunc->itemText(1), "BETO SOUZA");

  TBoxLog log;
  // The returned PORCA can be neither removed nor added again.
  ClickRow(form->DBGrid2, 1);
  Click(form->BotaoExcluiMaterial, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frNumMaterial);
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "2", "1", {Box(log)});
  // ARRUELA 3 of 8 leaves 5, below its minimum of 7: the warning, and it is listed.
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "3", {Box(log)});
  // PARAFUSO's balance shown is the stored one, its 3 still out deducted: 6 is refused, 5 is not.
  ClickRow(form->DBGrid2, 0);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  TypeAndLeave(form->frNumMaterial, "1");
  EXPECT_EQ(form->frSaldo->Value(), 5);
  Type(form->frQtd, "6");
  Click(form->BotaoAdicionaMaterial, {Box(log)});
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "1", "5");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PORCA", "ARRUELA", "PARAFUSO"}));

  Choose(form->frNumFunc, "CAIO");
  Type(form->frObs1, "OBRA SUL");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form670", note)});
  ExpectTextsInOrder(note, {"Empréstimo : 000001", "Funcionário: CAIO"});
  // Back to the list, searched again on the same loan.
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Column(form->DBGrid1, 2), QStringList({"CAIO"}));

  EXPECT_EQ(Loans().front(), "1|3|10/05/2024|OBRA SUL||");
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"2|2|0|0|01/06/2024", "3|3|0|0|", "1|5|0|0|"}));
  // PARAFUSO: 3 back, 5 out; ARRUELA 3 out; PORCA untouched.
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|3", "2|4", "3|5"}));
  EXPECT_EQ(
      log.Texts,
      (std::vector<QString>{
          kReturned, QString::fromUtf8("Este item já foi adicionado a este empréstimo."),
          QString::fromUtf8("Com este empréstimo, este material ficará com saldo abaixo do estoque mínimo."),
          QString::fromUtf8("Confirma a exclusão do item ?"),
          QString::fromUtf8("Não existe saldo em estoque para realizar este empréstimo."), kLoanSaved}));
}

TEST_F(LoanAlterationWindow, ARefusedHeaderOrALoanReturnedMeanwhileChangesNothing) {
  auto* form = OpenTab<TForm602>("EMP_Emprestimo_Alt", "Form602");
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Search(form, 1, "ANA"), QStringList({"1"}));
  Click(form->BotaoAltera);
  TBoxLog log;
  AddItem(form->frNumMaterial, form->frQtd, form->BotaoAdicionaMaterial, "3", "1");
  const std::vector<std::string> loans = Loans();
  const std::vector<std::string> items = LoanItems(1);

  TypeAndLeave(form->frData->Edit(), "31122000");
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(QApplication::focusWidget(), form->frData->Edit());
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  TypeAndLeave(form->frData->Edit(), "10052024");

  // PARAFUSO comes back on another workstation while the form still shows it out.
  ReturnRows(1, Sequencials(1, 1));
  const std::vector<std::string> returned = LoanItems(1);
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA", "ARRUELA"}));
  EXPECT_EQ(Loans(), loans);
  EXPECT_EQ(LoanItems(1), returned);
  EXPECT_NE(returned, items);
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|8", "2|4", "3|8"}));

  // Cancel goes back to the list on the loan; opening it again shows PARAFUSO returned.
  Click(form->BotaoCancela);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  Click(form->BotaoAltera);
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"01/06/2024", "01/06/2024"}));
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{QString::fromUtf8("A data deve ser posteior a 01/01/2001."), kLoanStale}));
}

} // namespace loan_alteration_test
} // namespace quendor::testing
