// The loan deletion tab driven through the real main window: the search by number and by a piece of
// the employee's name lists every live loan (kit loans, loans without items or without an employee row
// included), and a confirmed deletion marks the loan deleted and gives back only its items still out,
// once; a loan deleted meanwhile elsewhere is refused with the stale-document message.

#include "app/movements/Prog604.h"
#include "tests/app/movements/loan_window_fixture.h"

namespace quendor::testing {
namespace loan_deletion_test {

class LoanDeletionWindow : public LoanWindowFixture {};

TEST_F(LoanDeletionWindow, ListsEveryLiveLoanAndDeletesTheChosenOneGivingBackWhatIsStillOut) {
  const int mixed = Lend(1, {Single(1, 3), Single(2, 2)}, "OBRA NORTE"); // 1: PORCA returned below
  const int kits = Lend(3, {OfKit(1, 2, 7, 1), OfKit(2, 1, 7, 1)});      // 2: kit items only
  const int empty = Lend(1, {});                                         // 3: a header alone
  const int orphan = Lend(99, {Single(3, 1)});                           // 4: no employee row
  const int gone = Lend(3, {Single(3, 2)});                              // 5: deleted before
  ReturnRows(mixed, Sequencials(mixed, 2));
  {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = gone;
    ASSERT_TRUE(controller.Excluir());
  }
  StartLoans();
  const std::vector<std::string> stock{"1|5", "2|4", "3|7"};
  ASSERT_EQ(Balances(), stock);

  auto* form = OpenTab<TForm604>("EMP_Emprestimo_Exc", "Form604");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Exclusão de Empréstimos"));
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o funcionário"));
  TBoxLog log;

  // A piece of the name finds the employee's loans, newest first; the whole list leaves out only the
  // deleted loan (the one without an employee row comes first).
  EXPECT_EQ(Search(form, 1, "SILVA"), QStringList({"3", "1"}));
  EXPECT_EQ(form->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
            QString::fromUtf8("No. Emprést."));
  EXPECT_EQ(Column(form->DBGrid1, 2), QStringList({"ANA SILVA", "ANA SILVA"}));
  EXPECT_EQ(Column(form->DBGrid1, 3), QStringList({"", "OBRA NORTE"}));
  EXPECT_EQ(Search(form, 1, ""), QStringList({"4", "3", "1", "2"}));
  // By number: the prompt changes; the loan without an employee row is found; letters find nothing.
  EXPECT_EQ(Search(form, 0, QString::number(orphan)), QStringList({"4"}));
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Filtro: Informe o no. empréstimo"));
  EXPECT_EQ(Search(form, 0, "ABC"), QStringList());
  EXPECT_EQ(form->frAviso->text(), TListFormTemplate::kNoRowsNotice);
  EXPECT_EQ(Search(form, 0, QString::number(gone)), QStringList());
  EXPECT_EQ(Search(form, 0, QString::number(kits)), QStringList({"2"}));

  // No keeps the loan; Yes deletes it: its kit items go back to stock.
  Click(form->BotaoExclui, {Box(log, QMessageBox::No)});
  EXPECT_EQ(QApplication::focusWidget(), form->DBGrid1);
  EXPECT_EQ(Balances(), stock);
  Click(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|7", "2|5", "3|7"}));
  EXPECT_TRUE(form->DBGrid1->isHidden());
  EXPECT_EQ(QApplication::focusWidget(), form->frFiltro);

  // Del in the grid deletes the mixed loan: only PARAFUSO, still out, comes back; the returned PORCA
  // row and every item row stay as they were.
  EXPECT_EQ(Search(form, 1, "ANA"), QStringList({"3", "1"}));
  Pick(form, mixed);
  const std::vector<std::string> items = LoanItems(mixed);
  Press(form->DBGrid1, Qt::Key_Delete, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|10", "2|5", "3|7"}));
  EXPECT_EQ(LoanItems(mixed), items);
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList({"3"}));

  // The header alone, deleted meanwhile on another workstation: refused, nothing credited twice.
  {
    TContrT21_EMPR elsewhere;
    elsewhere.OBJ_MODEL.T21_NUMEMPREST = empty;
    ASSERT_TRUE(elsewhere.Excluir());
  }
  Click(form->BotaoExclui, {Box(log, QMessageBox::Yes), Box(log)});
  EXPECT_EQ(Column(form->DBGrid1, 0), QStringList({"3"}));
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|10", "2|5", "3|7"}));

  const std::string today = Today();
  EXPECT_EQ(Loans(), (std::vector<std::string>{"1|1|10/05/2024|OBRA NORTE||" + today,
                                               "2|3|10/05/2024|||" + today, "3|1|10/05/2024|||" + today,
                                               "4|99|10/05/2024|||", "5|3|10/05/2024|||" + today}));
  const QString confirm = QString::fromUtf8("Confirma a exclusão ?");
  const QString deleted = QString::fromUtf8("Exclusão realizada com sucesso.");
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{confirm, confirm, deleted, confirm, deleted, confirm, kLoanStale}));
}

} // namespace loan_deletion_test
} // namespace quendor::testing
