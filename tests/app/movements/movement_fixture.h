#pragma once

// A data folder with a few materials for the tests of the stock documents' controllers: item lists
// built as the forms build them, rows read back by a session of their own opened afresh for each read
// (what another workstation would see after the commit), and a failure injected at the Nth statement
// the data module's scratch queries run.

#include "app/movements/item_list.h"
#include "tests/app/app_test_support.h"

#include "engine/components/database.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "platform/data/mem_table.h"
#include "platform/ui/date_convert.h"

#include <QDate>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Messages show as text when a comparison fails.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quendor::testing {

inline const char* const kInjected = "falha injetada";

class MovementFolderTest : public AppFolderTest {
protected:
  // Materials 1 to 3: balances 10, 5 and 0, costs 1, 2 and 3.
  void SetUp() override {
    AppFolderTest::SetUp();
    AddMaterial("PARAFUSO", 10, 1);
    AddMaterial("PORCA", 5, 2);
    AddMaterial("ARRUELA", 0, 3);
  }
  void TearDown() override {
    for (auto* query : {&dm->Query1(), &dm->Query2()})
      query->BeforeExecute = nullptr;
    AppFolderTest::TearDown();
  }

  void AddMaterial(const std::string& name, double balance, double cost) {
    Exec("Insert into T04_MATE (T04_NomeMaterial, T04_EstqAtual, T04_Custo, T04_NumGrupo) Values ('" + name +
         "', " + std::to_string(balance) + ", " + std::to_string(cost) + ", 1)");
  }

  // The rows of `sql` as a new session on the folder reads them, each as its fields' texts joined
  // by "|".
  std::vector<std::string> FreshRows(const std::string& sql) { return FreshSessionRows(Folder(), sql); }

  // Number, balance and cost of every material.
  std::vector<std::string> Stock() {
    return FreshRows(
        "Select T04_NumMaterial, T04_EstqAtual, T04_Custo From T04_MATE Order By T04_NumMaterial");
  }

  // Every row of the named tables and of T04_MATE, for comparing before and after a failed write.
  std::vector<std::string> Snapshot(std::initializer_list<const char*> tables) {
    std::vector<std::string> all = FreshRows("Select * From T04_MATE Order By T04_NumMaterial");
    for (const char* table : tables) {
      all.push_back(std::string("-- ") + table);
      for (const std::string& row : FreshRows(std::string("Select * From ") + table))
        all.push_back(row);
    }
    return all;
  }

  // The item list as the entry forms build it.
  std::unique_ptr<platform::TMemTable> Items(std::initializer_list<TItemRow> rows) {
    auto table = std::make_unique<platform::TMemTable>();
    CreateItemList(*table);
    for (const TItemRow& row : rows)
      AppendItem(*table, row);
    return table;
  }

  // Makes the `n`th statement run from now on Query1 or Query2 (1 is the first) raise kInjected;
  // 0 injects nothing. Returns the counter of statements started.
  std::shared_ptr<int> FailAt(int n) {
    auto count = std::make_shared<int>(0);
    for (auto* query : {&dm->Query1(), &dm->Query2()})
      query->BeforeExecute = [count, n](qorvan::TQORVANQuery&) {
        if (++*count == n)
          throw std::runtime_error(kInjected);
      };
    return count;
  }

  // Runs `write` on a new controller with the failure injected at its first statement, then at its
  // second, and so on until a run succeeds. Every failed run must answer `failed` followed by
  // kInjected, pass `check` and leave every row of `tables` and T04_MATE as it was; the run that
  // succeeds must change them and run as many statements as there were failed runs. Gives that
  // number (0 when no run succeeded).
  template <typename TController>
  int FailEachStatement(std::initializer_list<const char*> tables, const char* failed,
                        const std::function<bool(TController&)>& write,
                        const std::function<void(const TController&)>& check) {
    const std::vector<std::string> before = Snapshot(tables);
    for (int n = 1; n <= 40; ++n) {
      SCOPED_TRACE("failing statement " + std::to_string(n));
      TController controller;
      const auto count = FailAt(n);
      const bool done = write(controller);
      FailAt(0);
      if (done) {
        EXPECT_EQ(*count, n - 1);
        EXPECT_NE(Snapshot(tables), before);
        return *count;
      }
      EXPECT_EQ(controller.MSG_MENSAGEM, QString::fromUtf8(failed) + kInjected);
      check(controller);
      if (Snapshot(tables) != before) {
        ADD_FAILURE() << "a failed write changed rows";
        return 0;
      }
    }
    ADD_FAILURE() << "no run succeeded";
    return 0;
  }

  static std::string Today() { return QDate::currentDate().toString("dd/MM/yyyy").toStdString(); }
  static qorvan::TDateTime Day(int year, int month, int day) {
    return platform::ToDateTime(QDate(year, month, day));
  }
};

} // namespace quendor::testing
