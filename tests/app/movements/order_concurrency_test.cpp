// Two copies of the program changing and converting one order at the same moment: exactly one of them
// wins, the other is told the document changed, and the balances follow the documents: a conversion
// posts the items its tab showed, never a list changed meanwhile.

#include "app/movements/receipt_controller.h"
#include "tests/app/movements/issue_fixture.h"

#include <thread>

namespace quendor::testing {
namespace order_concurrency_test {

const QString kChanged =
    QString::fromUtf8("O documento foi alterado por outro usuário. Verifique e tente novamente.");

class OrderConcurrency : public IssueFolderTest {
protected:
  // A new order of 2 of material 1 and 1 of material 2, saved as the entry tab saves it; its number.
  int NewOrder() {
    TContrT17_ENTR controller;
    controller.OBJ_MODEL.T17_NUMFORNEC = 1;
    controller.OBJ_MODEL.T17_DATAPEDIDO = "15/03/2024";
    controller.OBJ_MODEL.T17_ENTRADA = false;
    auto list = Items({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2},
                       {.NumMaterial = 2, .Qtd = 1, .Valor = 1, .Total = 1}});
    EXPECT_TRUE(controller.Gravar(*list, false)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T17_NUMENTRADA;
  }
  bool IsReceipt(int number) {
    return FreshRows("Select T17_Entrada From T17_ENT1 Where T17_NumEntrada = " + std::to_string(number)) ==
           std::vector<std::string>{"True"};
  }
};

TEST_F(OrderConcurrency, TwoCopiesChangingAndConvertingOneOrderAtOnceGiveOneWinner) {
  // Each copy waits up to two seconds for the other's transaction.
  TOtherCopy changer(Folder(), 400, 5);
  TOtherCopy converter(Folder(), 400, 5);
  constexpr int kRounds = 6;
  int conversions = 0;
  std::vector<double> expected(std::begin(kStartBalances), std::end(kStartBalances));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = std::to_string(NewOrder());
    // Both tabs have the order on screen; then both users press at once.
    ASSERT_EQ(converter.Call("rec_read " + id), "ok 2");
    std::string changed, converted;
    std::thread change([&] { changed = changer.Call("rec_change " + id + " 3 4"); });
    std::thread convert([&] { converted = converter.Call("rec_convert " + id); });
    change.join();
    convert.join();
    const bool changeWon = changed.rfind("ok true ", 0) == 0;
    const bool convertWon = converted.rfind("ok true ", 0) == 0;
    ASSERT_NE(changeWon, convertWon) << changed << " / " << converted;
    EXPECT_EQ(changeWon ? converted : changed, "ok false " + kChanged.toStdString());
    const std::string items = "Select T18_NumMaterial, T18_Qtd From T18_ENT2 Where T18_NumEntrada = " + id +
                              " Order By T18_NumMaterial";
    EXPECT_EQ(IsReceipt(std::stoi(id)), convertWon);
    if (convertWon) {
      ++conversions;
      EXPECT_EQ(FreshRows(items), (std::vector<std::string>{"1|2", "2|1"}));
      expected[0] += 2;
      expected[1] += 1;
    } else {
      EXPECT_EQ(FreshRows(items), std::vector<std::string>{"3|4"});
    }
    EXPECT_EQ(Balances(), expected);
  }
  // The balances equal the starting ones plus the items of the receipts the conversions made.
  const auto received =
      FreshRows("Select T18_NumMaterial, Sum(T18_Qtd) From T18_ENT2, T17_ENT1 Where "
                "T18_NumEntrada = T17_NumEntrada and T17_Entrada = True and T17_Exclusao is "
                "Null Group By T18_NumMaterial Order By T18_NumMaterial");
  if (conversions > 0)
    EXPECT_EQ(received, (std::vector<std::string>{"1|" + std::to_string(2 * conversions),
                                                  "2|" + std::to_string(conversions)}));
  else
    EXPECT_TRUE(received.empty());
}

} // namespace order_concurrency_test
} // namespace quendor::testing
