// Converting a requisition with the items its tab showed: the controller converts only when the stored
// items are those, so another copy's change made meanwhile is never converted unseen; and two copies
// of the program changing and converting one requisition at the same moment: exactly one of them
// wins, the other is told the document changed, and the balances follow the documents.

#include "tests/app/movements/issue_fixture.h"

#include <sstream>
#include <thread>

namespace quendor::testing {
namespace requisition_concurrency_test {

const QString kChanged =
    QString::fromUtf8("O documento foi alterado por outro usuário. Verifique e tente novamente.");
const QString kConverted = QString::fromUtf8("Conversão realizada com sucesso.");

class RequisitionConcurrency : public IssueFolderTest {
protected:
  // A new requisition of `items`, saved as the entry tab saves it; its number.
  int NewRequisition(std::initializer_list<TItemRow> items) {
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMCC = -1;
    controller.OBJ_MODEL.T19_NUMFUNC = 1;
    controller.OBJ_MODEL.T19_DATAREQUIS = "15/03/2024";
    controller.OBJ_MODEL.T19_SAIDA = false;
    auto list = Items(items);
    EXPECT_TRUE(controller.Gravar(*list)) << controller.MSG_MENSAGEM.toStdString();
    return controller.OBJ_MODEL.T19_NUMSAIDA;
  }
  // The item list as the conversion tab loads it: T20_ columns.
  std::unique_ptr<platform::TMemTable> Shown(std::initializer_list<std::pair<int, double>> items) {
    auto table = std::make_unique<platform::TMemTable>();
    table->FieldDefs().Add("T20_NumMaterial", platform::ftInteger, 0, false);
    table->FieldDefs().Add("T20_Qtd", platform::ftFloat, 0, false);
    table->Open();
    for (const auto& [material, qtd] : items) {
      table->Append();
      table->FieldByName("T20_NumMaterial").SetAsInteger(material);
      table->FieldByName("T20_Qtd").SetAsFloat(qtd);
      table->Post();
    }
    return table;
  }
  // Whether document `number` is an issue now.
  bool IsIssue(int number) {
    return FreshRows("Select T19_Saida From T19_SAI1 Where T19_NumSaida = " + std::to_string(number)) ==
           std::vector<std::string>{"True"};
  }
};

TEST_F(RequisitionConcurrency, ConvertsOnlyTheItemsTheTabShowed) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, double>> shown;
    bool converts;
  };
  const Case cases[] = {
      {"another order", {{2, 1}, {1, 2}}, true},
      {"a row fewer, as a list cut at its limit", {{1, 2}}, false},
      {"another quantity", {{1, 2}, {2, 1.5}}, false},
      {"a row more", {{1, 2}, {2, 1}, {3, 1}}, false},
      {"no rows", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int number = NewRequisition({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2},
                                       {.NumMaterial = 2, .Qtd = 1, .Valor = 1, .Total = 1}});
    const auto before = Stored();
    TContrT19_SAID controller;
    controller.OBJ_MODEL.T19_NUMSAIDA = number;
    controller.OBJ_MODEL.T19_NUMCC = 1;
    auto shown = Shown(c.shown);
    EXPECT_EQ(controller.Converte(*shown), c.converts);
    EXPECT_EQ(controller.MSG_MENSAGEM, c.converts ? kConverted : kChanged);
    if (c.converts) {
      EXPECT_TRUE(IsIssue(number));
      EXPECT_EQ(Balances(), BalancesMinus({2, 1}));
      // Back to a requisition for the next case.
      TContrT19_SAID undo;
      undo.OBJ_MODEL.T19_NUMSAIDA = number;
      EXPECT_TRUE(undo.DesfazConversao());
    } else {
      EXPECT_EQ(Stored(), before);
    }
  }
  EXPECT_EQ(Balances(), BalancesMinus({}));
}

TEST_F(RequisitionConcurrency, TwoCopiesChangingAndConvertingOneRequisitionAtOnceGiveOneWinner) {
  // Each copy waits up to two seconds for the other's transaction.
  TOtherCopy changer(Folder(), 400, 5);
  TOtherCopy converter(Folder(), 400, 5);
  constexpr int kRounds = 6;
  int conversions = 0, changes = 0;
  std::vector<double> expected(std::begin(kStartBalances), std::end(kStartBalances));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int number = NewRequisition({{.NumMaterial = 1, .Qtd = 2, .Valor = 1, .Total = 2},
                                       {.NumMaterial = 2, .Qtd = 1, .Valor = 1, .Total = 1}});
    const std::string id = std::to_string(number);
    // Both tabs have the requisition on screen; then both users press at once.
    ASSERT_EQ(converter.Call("req_read " + id), "ok 2");
    std::string changed, converted;
    std::thread change([&] { changed = changer.Call("req_change " + id + " 3 4"); });
    std::thread convert([&] { converted = converter.Call("req_convert " + id + " 1"); });
    change.join();
    convert.join();
    const bool changeWon = changed.rfind("ok true ", 0) == 0;
    const bool convertWon = converted.rfind("ok true ", 0) == 0;
    ASSERT_NE(changeWon, convertWon) << changed << " / " << converted;
    const std::string loser = changeWon ? converted : changed;
    EXPECT_EQ(loser, "ok false " + kChanged.toStdString());
    const std::string items = "Select T20_NumMaterial, T20_Qtd From T20_SAI2 Where T20_NumSaida = " + id +
                              " Order By T20_NumMaterial";
    if (convertWon) {
      ++conversions;
      EXPECT_TRUE(IsIssue(number));
      EXPECT_EQ(FreshRows(items), (std::vector<std::string>{"1|2", "2|1"}));
      expected[0] -= 2;
      expected[1] -= 1;
    } else {
      ++changes;
      EXPECT_FALSE(IsIssue(number));
      EXPECT_EQ(FreshRows(items), std::vector<std::string>{"3|4"});
    }
    EXPECT_EQ(Balances(), expected);
  }
  // The balances equal the starting ones less the items of the issues the conversions made.
  const auto issued = FreshRows("Select T20_NumMaterial, Sum(T20_Qtd) From T20_SAI2, T19_SAI1 Where "
                                "T20_NumSaida = T19_NumSaida and T19_Saida = True and T19_Exclusao is Null "
                                "Group By T20_NumMaterial Order By T20_NumMaterial");
  if (conversions > 0)
    EXPECT_EQ(issued, (std::vector<std::string>{"1|" + std::to_string(2 * conversions),
                                                "2|" + std::to_string(conversions)}));
  else
    EXPECT_TRUE(issued.empty());
  EXPECT_EQ(conversions + changes, kRounds);
}

} // namespace requisition_concurrency_test
} // namespace quendor::testing
