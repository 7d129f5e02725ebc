// The cost increase over real table files: the factor, the rounding to the configured decimals, the
// group condition, which materials it reaches, and a failure after the update that must change nothing.

#include "app/maintenance/cost_increase_update.h"
#include "tests/app/movements/movement_fixture.h"

#include <optional>
#include <stdexcept>

namespace quendor::testing {
namespace cost_increase_test {

class CostIncrease : public MovementFolderTest {
protected:
  // Beside materials 1 to 3 (group 1, costs 1, 2 and 3): 4 in group 2, 5 in group 2 and deactivated,
  // 6 in group 1 and deleted; average costs 7.
  void SetUp() override {
    MovementFolderTest::SetUp();
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_Custo, T04_NumGrupo) Values ('BROCA', 3.33, 2)");
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_Custo, T04_NumGrupo, T04_Desativado) Values ('SERRA', "
         "1.4, 2, True)");
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_Custo, T04_NumGrupo, T04_Exclusao) Values ('LIXA', 5, "
         "1, "
         "'2024-01-02')");
    Exec("Update T04_MATE Set T04_CustoMedio = 7");
  }
  void TearDown() override {
    dm->Query0().AfterExecute = nullptr;
    MovementFolderTest::TearDown();
  }
  // Cost and average cost of materials 1 to 6, in order.
  std::vector<std::string> Costs() {
    std::vector<std::string> rows =
        FreshRows("Select T04_NumMaterial, T04_Custo, T04_CustoMedio From T04_MATE Order By T04_NumMaterial");
    for (std::string& row : rows)
      row.erase(0, row.find('|') + 1);
    return rows;
  }
};

TEST_F(CostIncrease, MultipliesAndRoundsTheLiveCosts) {
  struct Case {
    const char* what;
    double percentual;
    std::optional<int> group;
    int decimals;
    std::vector<std::string> costs; // materials 1 to 6
  };
  const Case cases[] = {
      {"10 % on every live material, deactivated ones too",
       10,
       std::nullopt,
       2,
       {"1,1|7", "2,2|7", "3,3|7", "3,66|7", "1,54|7", "5|7"}},
      {"-10 % on group 2", -10, 2, 2, {"1|7", "2|7", "3|7", "3|7", "1,26|7", "5|7"}},
      {"no decimals", 55, 1, 0, {"2|7", "3|7", "5|7", "3,33|7", "1,4|7", "5|7"}},
      {"more decimals than the engine keeps become 5",
       12.3456789,
       1,
       9,
       {"1,12346|7", "2,24691|7", "3,37037|7", "3,33|7", "1,4|7", "5|7"}},
      {"negative decimals become 0", 10, 2, -3, {"1|7", "2|7", "3|7", "4|7", "2|7", "5|7"}},
  };
  const std::vector<std::string> before = Costs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AumentaValorCusto(c.percentual, c.group, c.decimals);
    EXPECT_EQ(Costs(), c.costs);
    Exec("Update T04_MATE Set T04_Custo = 1 Where T04_NumMaterial = 1");
    Exec("Update T04_MATE Set T04_Custo = 2 Where T04_NumMaterial = 2");
    Exec("Update T04_MATE Set T04_Custo = 3 Where T04_NumMaterial = 3");
    Exec("Update T04_MATE Set T04_Custo = 3.33 Where T04_NumMaterial = 4");
    Exec("Update T04_MATE Set T04_Custo = 1.4 Where T04_NumMaterial = 5");
    ASSERT_EQ(Costs(), before);
  }
}

TEST_F(CostIncrease, FailureAfterTheUpdateChangesNothing) {
  const std::vector<std::string> before = Snapshot({});
  dm->Query0().AfterExecute = [](qorvan::TQORVANQuery& query) {
    EXPECT_GT(query.RowsAffected(), 0);
    throw std::runtime_error(kInjected);
  };
  EXPECT_THROW(AumentaValorCusto(10, std::nullopt, 2), std::runtime_error);
  dm->Query0().AfterExecute = nullptr;
  EXPECT_EQ(Snapshot({}), before);
}

} // namespace cost_increase_test
} // namespace quendor::testing
