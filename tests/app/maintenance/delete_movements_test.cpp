// Deleting every movement over real table files: the documents of every kind go, soft-deleted ones too,
// materials keep their last costs with balance and average cost 0, and the date stamp reaches
// Quendor9.ini only after the commit; a failure before the commit changes nothing and stamps nothing.

#include "app/maintenance/delete_movements_write.h"
#include "tests/app/maintenance/stock_documents.h"
#include "tests/app/movements/movement_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace quendor::testing {
namespace delete_movements_test {

// Posts documents of several kinds into real table files, runs ExcluiTodosLancamentos and checks
// the outcome by SQL and by the raw bytes of the settings file. SetUp gives both tests the same
// seven documents. One test checks a completed deletion; the other throws from a query hook at
// chosen statements and compares the state before and after. The six tables listed here feed both
// the row count and the snapshots, so a movement table left out of the list would go unchecked.
const std::initializer_list<const char*> kMovementTables = {"T17_ENT1", "T18_ENT2", "T19_SAI1",
                                                            "T20_SAI2", "T21_EMP1", "T22_EMP2"};

class DeleteMovements : public MovementFolderTest {
protected:
  // One document of every kind, a deleted receipt and a returned loan; average costs set.
  void SetUp() override {
    MovementFolderTest::SetUp();
    documents.Receipt({Item(1, 4, 2.5)}, true);
    documents.DeleteEntry(documents.Receipt({Item(2, 1, 9)}), true);
    documents.Order({Item(3, 2, 3)});
    documents.Issue({Item(1, 1, 2.5)});
    documents.Requisition({Item(2, 1, 2)});
    documents.ReturnLoan(documents.Loan({Item(1, 2)}));
    documents.Loan({Item(2, 1)});
    Exec("Update T04_MATE Set T04_CustoMedio = 6");
  }
  void TearDown() override {
    // The failure hook refers to a case local to its test, so it must not outlive the test body,
    // even when that ended early.
    for (auto* query : {&dm->Query1(), &dm->Query2()})
      query->AfterExecute = nullptr;
    MovementFolderTest::TearDown();
  }

  QByteArray Ini() const {
    QFile file(dm->SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  int MovementRows() {
    int rows = 0;
    for (const char* table : kMovementTables)
      rows += static_cast<int>(FreshRows(std::string("Select * From ") + table).size());
    return rows;
  }

  TStockDocuments documents;
};

TEST_F(DeleteMovements, ErasesEveryDocumentKeepsMaterialsAndStampsTheDate) {
  // Seven documents with a header row and one item row each give 7 * 2 = 14; the deleted receipt
  // still has its two rows.
  EXPECT_EQ(MovementRows(), 14);
  const QByteArray iniBefore = Ini();
  ASSERT_FALSE(iniBefore.contains("Zera"));
  // The stamp holds whole seconds, so the bounds are compared in seconds too: a start at
  // 10:00:00.900 would otherwise lie after a stamp of 10:00:00.
  const QDateTime start = QDateTime::currentDateTime();
  ExcluiTodosLancamentos();
  const QDateTime end = QDateTime::currentDateTime();

  EXPECT_EQ(MovementRows(), 0);
  // The average cost of 6 from SetUp must become 0, while material 1 keeps the 2,5 of its receipt
  // as last cost.
  EXPECT_EQ(
      FreshRows("Select T04_NumMaterial, T04_NomeMaterial, T04_EstqAtual, T04_CustoMedio, T04_Custo From "
                "T04_MATE Order By T04_NumMaterial"),
      (std::vector<std::string>{"1|PARAFUSO|0|0|2,5", "2|PORCA|0|0|2", "3|ARRUELA|0|0|3"}));

  const QString ini = QString::fromUtf8(Ini());
  const QRegularExpression stamp(QString::fromUtf8(
      "\\[Zera\\]\\r?\\nData=Movimentação excluída em (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\\r?\\n"));
  const QRegularExpressionMatch match = stamp.match(ini);
  ASSERT_TRUE(match.hasMatch()) << ini.toStdString();
  const QDateTime when = QDateTime::fromString(match.captured(1), "dd/MM/yyyy hh:mm:ss");
  EXPECT_GE(when.toSecsSinceEpoch(), start.toSecsSinceEpoch());
  EXPECT_LE(when.toSecsSinceEpoch(), end.toSecsSinceEpoch());
  EXPECT_TRUE(ini.startsWith(QString::fromUtf8(iniBefore))) << "the other settings stay";
}

TEST_F(DeleteMovements, FailureBeforeTheCommitChangesNothingAndStampsNothing) {
  const std::vector<std::string> before = Snapshot(kMovementTables);
  const QByteArray iniBefore = Ini();
  struct Case {
    const char* where;
    qorvan::TQORVANQuery& (TDM::*query)();
    int statement; // after which statement of that query
  };
  const Case cases[] = {
      {"after the first deletion", &TDM::Query1, 1},
      {"after the deletion of the loan items", &TDM::Query1, 6},
      {"after the balances were zeroed, the last statement", &TDM::Query2, 1},
  };
  for (const Case& failure : cases) {
    SCOPED_TRACE(failure.where);
    auto count = std::make_shared<int>(0);
    (dm.get()->*failure.query)().AfterExecute = [count, &failure](qorvan::TQORVANQuery&) {
      // The hook runs after the statement has taken effect, so an unchanged snapshot means that
      // its work was undone.
      if (++*count == failure.statement)
        throw std::runtime_error(kInjected);
    };
    EXPECT_THROW(ExcluiTodosLancamentos(), std::runtime_error);
    (dm.get()->*failure.query)().AfterExecute = nullptr;
    // An equal count shows that the failure came at the intended statement and that this query ran
    // nothing afterwards.
    EXPECT_EQ(*count, failure.statement);
    EXPECT_EQ(Snapshot(kMovementTables), before);
    EXPECT_EQ(Ini(), iniBefore);
  }
}

} // namespace delete_movements_test
} // namespace quendor::testing
