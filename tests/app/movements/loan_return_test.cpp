// The loan return tab driven through the real main window: a loan with items out is listed until every
// item is back; it opens with only its items still out; the marked items get today's date and go back
// to stock once, the others stay out for a later return; a mark cannot be repeated, Cancel drops the
// marks, and a row returned meanwhile elsewhere refuses the whole return.

#include "app/movements/Prog626.h"
#include "platform/ui/date_edit.h"
#include "tests/app/movements/loan_window_fixture.h"
#include "tests/app/movements/note_capture.h"

namespace quendor::testing {
namespace loan_return_test {

const QString kConfirm = QString::fromUtf8("Confirma a devolução do item ?");

class LoanReturnWindow : public LoanWindowFixture {
protected:
  // Loan 1 of ANA SILVA: PARAFUSO 3 and PORCA 2 out; loan 2 of CAIO: kit 7 out; loan 3 of CAIO:
  // ARRUELA 1, returned.
  void SetUp() override {
    LoanWindowFixture::SetUp();
    Lend(1, {Single(1, 3), Single(2, 2)}, "OBRA");
    Lend(3, {OfKit(1, 2, 7, 1), OfKit(2, 1, 7, 1)});
    Lend(3, {Single(3, 1)});
    ReturnRows(3, Sequencials(3, 3));
    StartLoans();
    ASSERT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|2", "3|8"}));
  }
};

TEST_F(LoanReturnWindow, APartialReturnLeavesTheRestOutAndTheLoanListedUntilEveryItemIsBack) {
  auto* form = OpenTab<TForm626>("EMP_EmprestimoDevolucao", "Form626");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Devolução dos Empréstimos"));
  EXPECT_EQ(Search(form, 1, ""), QStringList({"1"}));
  Click(form->BotaoAltera);
  ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(form->PageControl1->tabText(1), QString::fromUtf8("Devolução"));
  EXPECT_EQ(QApplication::focusWidget(), form->frObs1);
  EXPECT_FALSE(form->frData->isEnabled());
  EXPECT_FALSE(form->frNumFunc->isEnabled());
  EXPECT_EQ(form->frNumFunc->Text(), "ANA SILVA");
  EXPECT_EQ(form->frObs1->text(), "OBRA");
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO", "PORCA"}));

  TBoxLog log;
  // PORCA: No leaves it out; Yes marks it today; a second press only moves the focus.
  ClickRow(form->DBGrid2, 1);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::No)});
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"", ""}));
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  const QString today = QString::fromStdString(Today());
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"", today}));
  form->DBGrid2->setFocus();
  Click(form->BotaoExcluiMaterial);
  EXPECT_EQ(QApplication::focusWidget(), form->frObs1);
  Type(form->frObs2, "FALTA PARAFUSO");
  std::string note;
  Click(form->BotaoOK, {Box(log), NoteStep("Form670", note)});
  ExpectTextsInOrder(note, {"Empréstimo : 000001", "FALTA PARAFUSO"});
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|3|0|0|", "2|2|0|0|" + Today()}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|4", "3|8"}));
  EXPECT_EQ(Loans().front(), "1|1|10/05/2024|OBRA|FALTA PARAFUSO|");

  // Still listed, on the same loan; it opens with PARAFUSO alone. OK without a mark stores the
  // observations only.
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList({"1"}));
  Click(form->BotaoAltera);
  EXPECT_EQ(Column(form->DBGrid2, 1), QStringList({"PARAFUSO"}));
  Type(form->frObs2, "");
  Click(form->BotaoOK, {Box(log), NoteStep("Form670", note)});
  EXPECT_EQ(Loans().front(), "1|1|10/05/2024|OBRA||");
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|4", "3|8"}));

  // The rest, marked by a double click: the loan is no longer listed.
  Click(form->BotaoAltera);
  Through({Box(log, QMessageBox::Yes)}, [form] { DoubleClickRow(form->DBGrid2, 0); });
  Click(form->BotaoOK, {Box(log), NoteStep("Form670", note)});
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|3|0|0|" + Today(), "2|2|0|0|" + Today()}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|8", "2|4", "3|8"}));
  EXPECT_TRUE(form->DBGrid1->isHidden());
  EXPECT_EQ(Search(form, 0, "1"), QStringList());
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{kConfirm, kConfirm, kLoanSaved, kLoanSaved, kConfirm, kLoanSaved}));
}

TEST_F(LoanReturnWindow, CancelDropsTheMarksAndARowReturnedMeanwhileRefusesTheReturn) {
  auto* form = OpenTab<TForm626>("EMP_EmprestimoDevolucao", "Form626");
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(Search(form, 0, "1"), QStringList({"1"}));
  TBoxLog log;
  Click(form->BotaoAltera);
  ClickRow(form->DBGrid2, 0);
  Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  Click(form->BotaoCancela);
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|3|0|0|", "2|2|0|0|"}));

  // PORCA comes back on another workstation while the form shows it out; the form's return of both
  // is refused whole, and PORCA is credited once.
  Click(form->BotaoAltera);
  EXPECT_EQ(Column(form->DBGrid2, 3), QStringList({"", ""}));
  ReturnRows(1, Sequencials(1, 2));
  for (int row : {0, 1}) {
    ClickRow(form->DBGrid2, row);
    Click(form->BotaoExcluiMaterial, {Box(log, QMessageBox::Yes)});
  }
  Click(form->BotaoOK, {Box(log)});
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet2);
  EXPECT_EQ(LoanItems(1), (std::vector<std::string>{"1|3|0|0|", "2|2|0|0|01/06/2024"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|5", "2|4", "3|8"}));
  EXPECT_EQ(log.Texts, (std::vector<QString>{kConfirm, kConfirm, kConfirm, kLoanStale}));
}

} // namespace loan_return_test
} // namespace quendor::testing
