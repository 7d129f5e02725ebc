// The folder of stock movements that the report tests share: what the controllers left in the tables
// (balances, live documents and their kinds), so a report test can trust the figures it expects.

#include "tests/app/app_test_support.h"
#include "tests/app/reports/stock_movements_fixture.h"

namespace quendor::testing {
namespace stock_movements_fixture_test {

class StockMovementsFolder : public AppFolderTest {};

TEST_F(StockMovementsFolder, TheControllersLeaveTheBalancesAndDocumentsTheFolderDescribes) {
  PostStockMovements();
  // Receipts, issues and loans out posted; orders, requisitions, deleted, undone and returned ones not.
  EXPECT_EQ(Rows("Select T04_NumMaterial, T04_NomeMaterial, T04_EstqAtual, T04_NumGrupo From T04_MATE Order "
                 "By T04_NumMaterial"),
            (std::vector<std::string>{"1|PARAFUSO|1104|1", "2|PORCA|1038|1", "3|CABO|1018|2",
                                      "4|TOMADA|1006|2", "5|FITA|1005|2"}));
  EXPECT_EQ(Rows("Select T17_NumEntrada From T17_ENT1 Where T17_Exclusao is Null and T17_Entrada = True "
                 "Order By T17_NumEntrada"),
            (std::vector<std::string>{"1", "2", "3", "6", "8", "9"}));
  EXPECT_EQ(Rows("Select T19_NumSaida, T19_Saida From T19_SAI1 Where T19_Exclusao is Null and T19_Data is "
                 "not Null Order By T19_NumSaida"),
            (std::vector<std::string>{"1|True", "2|True", "3|True", "4|False", "6|True", "8|True"}));
  EXPECT_EQ(Rows("Select T22_NumEmprest, T22_NumMaterial, T22_NumKit, T22_Devolucao From T22_EMP2, T21_EMP1 "
                 "Where T22_NumEmprest = T21_NumEmprest and T21_Exclusao is Null Order By T22_NumEmprest, "
                 "T22_NumMaterial"),
            (std::vector<std::string>{"1|1|0|", "1|3|0|20/03/2024", "2|2|0|", "2|3|1|", "2|4|1|",
                                      "4|1|2|02/04/2024", "4|2|2|02/04/2024", "5|2|0|"}));
}

} // namespace stock_movements_fixture_test
} // namespace quendor::testing
