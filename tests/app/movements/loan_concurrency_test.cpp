// Two copies of the program on one data folder, one returning a loan and the other changing it, both
// with the loan on screen and pressing at the same moment: exactly one of them wins, the other is told
// the document changed, and every balance equals the starting one less what is still lent.

#include "app/movements/loan_controller.h"
#include "tests/app/movements/issue_fixture.h"

#include <thread>

namespace quendor::testing {
namespace loan_concurrency_test {

const QString kChanged =
    QString::fromUtf8("O documento foi alterado por outro usuário. Verifique e tente novamente.");

class LoanConcurrency : public IssueFolderTest {};

TEST_F(LoanConcurrency, TwoCopiesReturningAndChangingOneLoanAtOnceGiveOneWinner) {
  // Each copy waits up to two seconds for the other's transaction.
  TOtherCopy returner(Folder(), 400, 5);
  TOtherCopy changer(Folder(), 400, 5);
  constexpr int kRounds = 6;
  int returns = 0;
  std::vector<double> expected(std::begin(kStartBalances), std::end(kStartBalances));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TContrT21_EMPR lender;
    lender.OBJ_MODEL.T21_NUMFUNC = 1;
    auto items = Items({{.NumMaterial = 1, .Qtd = 2}, {.NumMaterial = 2, .Qtd = 1}});
    ASSERT_TRUE(lender.Gravar(*items)) << lender.MSG_MENSAGEM.toStdString();
    expected[0] -= 2;
    expected[1] -= 1;
    const std::string id = std::to_string(lender.OBJ_MODEL.T21_NUMEMPREST);
    ASSERT_EQ(returner.Call("loan_read " + id), "ok 2");
    ASSERT_EQ(changer.Call("loan_read " + id), "ok 2");
    std::string returned, changed;
    std::thread giveBack([&] { returned = returner.Call("loan_return " + id); });
    std::thread change([&] { changed = changer.Call("loan_change " + id + " 5 1.5"); });
    giveBack.join();
    change.join();
    const bool returnWon = returned.rfind("ok true ", 0) == 0;
    const bool changeWon = changed.rfind("ok true ", 0) == 0;
    ASSERT_NE(returnWon, changeWon) << returned << " / " << changed;
    EXPECT_EQ(returnWon ? changed : returned, "ok false " + kChanged.toStdString());
    const std::string out = "Select T22_NumMaterial, T22_Qtd From T22_EMP2 Where T22_NumEmprest = " + id +
                            " and T22_Devolucao is Null Order By T22_NumMaterial";
    if (returnWon) {
      ++returns;
      EXPECT_TRUE(FreshRows(out).empty());
      expected[0] += 2;
      expected[1] += 1;
    } else {
      EXPECT_EQ(FreshRows(out), (std::vector<std::string>{"1|2", "2|1", "5|1,5"}));
      expected[4] -= 1.5;
    }
    EXPECT_EQ(Balances(), expected);
  }
  // The balances equal the starting ones less the rows still out.
  const auto lent =
      FreshRows("Select T22_NumMaterial, Sum(T22_Qtd) From T22_EMP2 Where T22_Devolucao is Null "
                "Group By T22_NumMaterial Order By T22_NumMaterial");
  const int changes = kRounds - returns;
  if (changes > 0)
    EXPECT_EQ(lent,
              (std::vector<std::string>{"1|" + std::to_string(2 * changes), "2|" + std::to_string(changes),
                                        "5|" + (changes % 2 == 0 ? std::to_string(changes * 3 / 2)
                                                                 : std::to_string(changes * 3 / 2) + ",5")}));
  else
    EXPECT_TRUE(lent.empty());
}

} // namespace loan_concurrency_test
} // namespace quendor::testing
