// The loan search of the five loan tabs, each reached through the real main window: every tab lists
// live loans only, and each its own: the alteration tabs the loans holding a single item or a kit item,
// the return tabs those with such an item still out, the deletion tab every one.

#include "app/core/list_form_template.h"
#include "tests/app/movements/loan_window_fixture.h"

namespace quendor::testing {
namespace loan_search_test {

class LoanSearchWindows : public LoanWindowFixture {};

TEST_F(LoanSearchWindows, EachLoanTabListsItsOwnLoans) {
  Lend(1, {Single(1, 1)});                         // 1 ANA SILVA: a single item out
  Lend(3, {OfKit(1, 2, 7, 1), OfKit(2, 1, 7, 1)}); // 2 CAIO: a kit out
  Lend(3, {Single(3, 1)});                         // 3 CAIO: a single item returned
  Lend(1, {OfKit(1, 1, 9, 1), OfKit(3, 2, 9, 1)}); // 4 ANA SILVA: a kit returned
  Lend(1, {});                                     // 5 ANA SILVA: a header alone
  Lend(1, {Single(2, 1)});                         // 6 ANA SILVA: deleted
  ReturnRows(3, Sequencials(3, 3));
  ReturnRows(4, {Sequencials(4, 1).front(), Sequencials(4, 3).front()});
  {
    TContrT21_EMPR controller;
    controller.OBJ_MODEL.T21_NUMEMPREST = 6;
    ASSERT_TRUE(controller.Excluir());
  }
  StartLoans();

  struct Case {
    const char* action;
    const char* form;
    QStringList everyEmployee; // ANA SILVA's newest first, then CAIO's
    QStringList bySilva;
    QStringList byNumber3;
  };
  const Case cases[] = {
      {"EMP_Emprestimo_Alt", "Form602", {"1", "3"}, {"1"}, {"3"}},
      {"EMP_Emprestimo_Exc", "Form604", {"5", "4", "1", "3", "2"}, {"5", "4", "1"}, {"3"}},
      {"EMP_EmprestimoPorKit_Alt", "Form622", {"4", "2"}, {"4"}, {}},
      {"EMP_EmprestimoDevolucao", "Form626", {"1"}, {"1"}, {}},
      {"EMP_EmprestimoDevolucaoKit", "Form628", {"2"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    auto* form = OpenTab<TListFormTemplate>(c.action, c.form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Search(form, 1, ""), c.everyEmployee);
    EXPECT_EQ(Search(form, 1, "SILV"), c.bySilva);
    EXPECT_EQ(Search(form, 0, "3"), c.byNumber3);
  }
}

} // namespace loan_search_test
} // namespace quendor::testing
