// The balance and average-cost recalculation over real table files: the figures of each kind of
// document, a generated folder posted through the controllers and then spoiled, and failures injected
// in each phase, which must leave every figure as it was.

#include "app/maintenance/recalculation_steps.h"
#include "tests/app/maintenance/stock_documents.h"
#include "tests/app/movements/movement_fixture.h"

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quendor::testing {
namespace recalculation_test {

// Records what a window would show.
class TProgressLog : public TRecalculationProgress {
public:
  void Phase(const QString& label) override { Phases.push_back(label); }
  void Start(int rows) override { Rows.push_back(rows); }
  std::vector<QString> Phases;
  std::vector<int> Rows;
};

class StockRecalculation : public MovementFolderTest {
protected:
  void TearDown() override {
    dm->Query0().BeforeExecute = nullptr;
    MovementFolderTest::TearDown();
  }

  TRecalculationResult Recalculate() {
    TProgressLog progress;
    return RecalculaEstoque(progress);
  }

  // Number, balance and average cost of every material.
  std::vector<std::string> Figures() {
    return FreshRows("Select T04_NumMaterial, T04_EstqAtual, T04_CustoMedio From T04_MATE Order By "
                     "T04_NumMaterial");
  }

  // Makes the `n`th statement `query` runs from now on (1 is the first) raise.
  static void FailOn(qorvan::TQORVANQuery& query, int n) {
    auto count = std::make_shared<int>(0);
    query.BeforeExecute = [count, n](qorvan::TQORVANQuery&) {
      if (++*count == n)
        throw std::runtime_error(kInjected);
    };
  }
  void NoFailure() {
    for (auto* query : {&dm->Query0(), &dm->Query1(), &dm->Query2()})
      query->BeforeExecute = nullptr;
  }

  TStockDocuments documents;
};

TEST_F(StockRecalculation, EachKindOfDocumentCountsAsItShould) {
  // 4: every figure null; 5: an average cost and no entry document.
  Exec("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo) Values ('NULOS', 1)");
  Exec("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_CustoMedio, T04_EstqAtual) Values ('SO "
       "CUSTO', 1, 9.5, 40)");
  Exec("Update T04_MATE Set T04_EstqAtual = Null, T04_Custo = Null, T04_CustoMedio = Null, T04_EstqMinimo = "
       "Null, T04_EstqIdeal = Null Where T04_NumMaterial = 4");
  // 1: receipt of 10, issue of 3, loan of 2 still out.
  documents.Receipt({Item(1, 10, 2)});
  documents.Issue({Item(1, 3, 2)});
  const int loan = documents.Loan({Item(1, 2)});
  // 2: only in a purchase order; a requisition does not move it either.
  documents.Order({Item(2, 4, 2.5)});
  documents.Requisition({Item(2, 1, 2.5)});
  // 3: receipts of 10 at 2.00 and 30 at 4.00, and a deleted one of 100 at 50.00.
  documents.Receipt({Item(3, 10, 2)});
  documents.Receipt({Item(3, 30, 4)});
  documents.DeleteEntry(documents.Receipt({Item(3, 100, 50)}), true);

  TProgressLog progress;
  ASSERT_EQ(RecalculaEstoque(progress), TRecalculationResult::Done);
  EXPECT_EQ(Figures(), (std::vector<std::string>{"1|5|2", "2|0|2,5", "3|40|3,5", "4|0|0", "5|0|9,5"}));
  EXPECT_EQ(
      FreshRows("Select T04_Custo, T04_EstqMinimo, T04_EstqIdeal From T04_MATE Where T04_NumMaterial = 4"),
      (std::vector<std::string>{"0|0|0"}));
  EXPECT_EQ(
      progress.Phases,
      (std::vector<QString>{QString::fromUtf8(kRotuloEntradas), QString::fromUtf8(kRotuloSaidas),
                            QString::fromUtf8(kRotuloEmprestimos), QString::fromUtf8(kRotuloCustoMedio)}));
  // Receipt totals of materials 1 and 3, issues of 1, loans of 1, average costs of 1, 2 and 3.
  EXPECT_EQ(progress.Rows, (std::vector<int>{2, 1, 1, 3}));

  documents.ReturnLoan(loan);
  ASSERT_EQ(Recalculate(), TRecalculationResult::Done);
  EXPECT_EQ(Figures()[0], "1|7|2");
}

TEST_F(StockRecalculation, GeneratedFolderComesBackToThePostedFigures) {
  constexpr int kMaterials = 40;
  for (int i = 4; i <= kMaterials; ++i)
    AddMaterial("MATERIAL " + std::to_string(i), 0, 1);
  Exec("Update T04_MATE Set T04_EstqAtual = 0");
  std::mt19937 random(20241217);
  const auto items = [&random] {
    TStockDocuments::TItems list;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i)
      // Whole quantities and values in quarters: every sum and mean is exact in binary.
      list.push_back(Item(1 + static_cast<int>(random() % kMaterials),
                          1.0 + static_cast<double>(random() % 9),
                          0.25 * static_cast<double>(1 + random() % 80)));
    return list;
  };
  std::vector<int> receipts, orders, issues, requisitions, loans;
  for (int round = 0; round < 60; ++round) {
    receipts.push_back(documents.Receipt(items(), round % 3 == 0));
    orders.push_back(documents.Order(items()));
    issues.push_back(documents.Issue(items()));
    requisitions.push_back(documents.Requisition(items()));
    loans.push_back(documents.Loan(items()));
    switch (round % 6) {
    case 1:
      documents.DeleteEntry(receipts[receipts.size() - 2], true);
      break;
    case 2:
      documents.ConvertOrder(orders.back());
      break;
    case 3:
      documents.ReturnLoan(loans[loans.size() - 2]);
      documents.DeleteExit(issues[issues.size() - 2], true);
      break;
    case 4:
      documents.ConvertRequisition(requisitions.back());
      documents.DeleteLoan(loans.back());
      break;
    case 5:
      documents.DeleteEntry(orders[orders.size() - 2], false);
      break;
    }
  }
  const std::vector<std::string> posted =
      FreshRows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial");

  // Spoiled: every balance, every average cost, and a null here and there.
  Exec("Update T04_MATE Set T04_EstqAtual = T04_EstqAtual * 3 + 7, T04_CustoMedio = 123.45");
  Exec("Update T04_MATE Set T04_EstqAtual = Null, T04_CustoMedio = Null Where T04_NumMaterial < 5");
  ASSERT_EQ(Recalculate(), TRecalculationResult::Done);

  EXPECT_EQ(FreshRows("Select T04_NumMaterial, T04_EstqAtual From T04_MATE Order By T04_NumMaterial"),
            posted);
  const std::map<int, double> averages = documents.AverageCosts();
  qorvan::TQORVANQuery query;
  query.SetSessionName(dm->Session1().SessionName());
  query.SetDatabaseName("Database1");
  query.SQL().Add("Select T04_NumMaterial, T04_CustoMedio From T04_MATE Order By T04_NumMaterial");
  query.Open();
  int withEntries = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    const int material = query.FieldByName("T04_NumMaterial").AsInteger();
    const auto found = averages.find(material);
    // No live entry item: the average cost it had, a null one as 0.
    const double expected = found != averages.end() ? found->second : material < 5 ? 0 : 123.45;
    withEntries += found != averages.end() ? 1 : 0;
    EXPECT_EQ(query.FieldByName("T04_CustoMedio").AsFloat(), expected) << "material " << material;
  }
  EXPECT_GT(withEntries, kMaterials / 2);
}

TEST_F(StockRecalculation, FailureInAnyPhaseLeavesEveryFigureAsItWas) {
  documents.Receipt({Item(1, 10, 2), Item(2, 4, 3)});
  documents.Issue({Item(1, 3, 2), Item(2, 1, 3)});
  documents.Loan({Item(1, 2), Item(2, 1)});
  Exec("Update T04_MATE Set T04_EstqAtual = 99, T04_CustoMedio = 88");
  const std::vector<std::string> before = Snapshot({});

  struct Case {
    const char* where;
    qorvan::TQORVANQuery& (TDM::*query)();
    int statement;
    TRecalculationResult result;
  };
  // Query1 runs six resets and two receipt rows, then two issue rows and two loan rows, then reads the
  // average costs; Query2 writes them.
  const Case cases[] = {
      {"reading the receipt totals", &TDM::Query0, 1, TRecalculationResult::BalanceFailed},
      {"a reset", &TDM::Query1, 3, TRecalculationResult::BalanceFailed},
      {"the second receipt row", &TDM::Query1, 8, TRecalculationResult::BalanceFailed},
      {"an issue row", &TDM::Query1, 9, TRecalculationResult::BalanceFailed},
      {"the last loan row", &TDM::Query1, 12, TRecalculationResult::BalanceFailed},
      {"reading the average costs", &TDM::Query1, 13, TRecalculationResult::AverageCostFailed},
      {"the last average cost", &TDM::Query2, 2, TRecalculationResult::AverageCostFailed},
  };
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.where);
    FailOn((dm.get()->*failure.query)(), failure.statement);
    EXPECT_EQ(Recalculate(), failure.result);
    NoFailure();
    EXPECT_EQ(Snapshot({}), before);
  }
  ASSERT_EQ(Recalculate(), TRecalculationResult::Done);
  EXPECT_EQ(Figures(), (std::vector<std::string>{"1|5|2", "2|2|3", "3|0|88"}));
}

} // namespace recalculation_test
} // namespace quendor::testing
