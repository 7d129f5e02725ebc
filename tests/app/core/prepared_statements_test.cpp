// A writer's prepared statements over a real data folder: one query per statement text, run again
// with new values; the events of the scratch query it stands for; a statement given back when the
// database closes and prepared again at its next use.

#include "app/core/data_module.h"
#include "app/core/prepared_statements.h"
#include "app/core/scratch_query.h"
#include "tests/app/app_test_support.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quendor::testing {
namespace prepared_statements_test {

class PreparedStatements : public AppFolderTest {
protected:
  void SetUp() override {
    AppFolderTest::SetUp();
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_EstqAtual, T04_NumGrupo) Values ('PARAFUSO', 10, 1)");
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_EstqAtual, T04_NumGrupo) Values ('PORCA', 5, 1)");
  }
  void TearDown() override {
    dm->Query1().BeforeExecute = nullptr;
    AppFolderTest::TearDown();
  }

  // Lowers material `material`'s balance by `qtd` through the set's statement for Query1.
  qorvan::TQORVANQuery& Take(TPreparedStatements& statements, int material, double qtd) {
    qorvan::TQORVANQuery& query =
        statements.Query(dm->Query1(), {"Update T04_MATE Set T04_EstqAtual = T04_EstqAtual - :p00 ",
                                        "Where T04_NumMaterial = :p01"});
    Param(query, 0).SetAsFloat(qtd);
    Param(query, 1).SetAsInteger(material);
    query.ExecSQL();
    return query;
  }
  std::vector<std::string> Balances() {
    return Rows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");
  }
};

TEST_F(PreparedStatements, OneQueryPerTextRunsAgainWithNewValues) {
  TPreparedStatements statements;
  qorvan::TQORVANQuery& first = Take(statements, 1, 3);
  EXPECT_TRUE(first.Prepared());
  qorvan::TQORVANQuery& again = Take(statements, 2, 1.5);
  EXPECT_EQ(&again, &first);
  EXPECT_TRUE(again.Prepared());
  EXPECT_EQ(again.RowsAffected(), 1);

  // Another text is another statement; a SELECT opens on its rows and is closed at its next hand-out.
  qorvan::TQORVANQuery& read =
      statements.Query(dm->Query1(), {"Select T04_EstqAtual From T04_MATE ", "Where T04_NumMaterial = :p00"});
  EXPECT_NE(&read, &first);
  for (const auto& [material, balance] : std::vector<std::pair<int, double>>{{1, 7}, {2, 3.5}, {1, 7}}) {
    qorvan::TQORVANQuery& same = statements.Query(
        dm->Query1(), {"Select T04_EstqAtual From T04_MATE ", "Where T04_NumMaterial = :p00"});
    ASSERT_EQ(&same, &read);
    EXPECT_FALSE(same.Active());
    Param(same, 0).SetAsInteger(material);
    same.Open();
    EXPECT_EQ(same.FieldByName("T04_EstqAtual").AsFloat(), balance) << material;
  }
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|7", "2|3,5"}));
}

TEST_F(PreparedStatements, RaiseTheEventsTheRoleHasAtEachUse) {
  TPreparedStatements statements;
  Take(statements, 1, 1);
  int seen = 0;
  dm->Query1().BeforeExecute = [&](qorvan::TQORVANQuery&) {
    if (++seen == 2)
      throw std::runtime_error("recusado");
  };
  Take(statements, 1, 1);
  EXPECT_THROW(Take(statements, 1, 1), std::runtime_error);
  dm->Query1().BeforeExecute = nullptr;
  Take(statements, 1, 1);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|7", "2|5"}));
}

TEST_F(PreparedStatements, AStatementGivenBackByItsDatabaseIsPreparedAgain) {
  TPreparedStatements statements;
  qorvan::TQORVANQuery& query = Take(statements, 1, 2);
  dm->Database1().Close();
  EXPECT_FALSE(query.Prepared());
  dm->Database1().Open();
  EXPECT_EQ(&Take(statements, 1, 2), &query);
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(Balances(), (std::vector<std::string>{"1|6", "2|5"}));
}

} // namespace prepared_statements_test
} // namespace quendor::testing
