// The balance and average-cost recalculation of the application over a large folder: 100,000 materials
// and 500,000 movement items (receipts and orders, issues and requisitions, loans, some deleted, some
// returned), loaded with prepared INSERTs outside the timing, then every balance and average cost
// spoiled and rebuilt by RecalculaEstoque in its one durable transaction. Prints the time per movement
// item and checks the rebuilt balance sum against the one the loader expects.
//
//   recalculation [--materials N] [--movements N] [--dir FOLDER]

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "app/maintenance/recalculation_steps.h"
#include "bench/app_bench_support.h"
#include "engine/components/engine_instance.h"
#include "platform/ui/date_convert.h"

#include <QDate>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using quendor::bench::Clock;
using quendor::bench::Seconds;
constexpr int kItemsPerDocument = 5;

struct TLoadPlan {
  int Materials;
  int Movements;
};

// Loads materials and documents; returns the balance sum the recalculation must give. Documents take
// turns: receipt, issue, order, loan, requisition; every 10th document is deleted and every 3rd loan
// returned, so every condition of the recalculation has rows to skip.
double Load(quendor::TDM& dm, const TLoadPlan& plan) {
  quendor::TTransactionGuard guard(dm.Database1());
  quendor::bench::LoadMaterials(dm, plan.Materials);

  // One statement per header and item table, bound by position and prepared at its first run, once its
  // parameters have their types.
  const auto prepared = [&dm](const char* sql) { return quendor::bench::BenchStatement(dm, sql); };
  struct TKind {
    std::unique_ptr<qorvan::TQORVANQuery> Header, Item;
    int Next = 1;
  };
  TKind entries{
      prepared("Insert Into T17_ENT1 (T17_NumFornec, T17_Data, T17_Exclusao, T17_Entrada) Values (1, "
               ":p00, :p01, :p02)"),
      prepared("Insert Into T18_ENT2 (T18_NumEntrada, T18_NumMaterial, T18_Qtd, T18_Valor, T18_Total) "
               "Values (:p00, :p01, :p02, :p03, :p04)")};
  TKind exits{
      prepared("Insert Into T19_SAI1 (T19_NumCC, T19_NumFunc, T19_Data, T19_Exclusao, T19_Saida) Values "
               "(1, 1, :p00, :p01, :p02)"),
      prepared("Insert Into T20_SAI2 (T20_NumSaida, T20_NumMaterial, T20_Qtd, T20_Valor, T20_Total, "
               "T20_NumKit, T20_QtdKit) Values (:p00, :p01, :p02, :p03, :p04, 0, 0)")};
  TKind loans{
      prepared("Insert Into T21_EMP1 (T21_NumFunc, T21_Data, T21_Exclusao) Values (1, :p00, :p01)"),
      prepared("Insert Into T22_EMP2 (T22_NumEmprest, T22_NumMaterial, T22_Qtd, T22_NumKit, T22_QtdKit, "
               "T22_Devolucao) Values (:p00, :p01, :p02, 0, 0, :p03)")};
  const qorvan::TDateTime day = platform::ToDateTime(QDate(2024, 5, 10));
  const qorvan::TDateTime later = platform::ToDateTime(QDate(2024, 6, 1));

  double balance = 0;
  int material = 0;
  const int documents = plan.Movements / kItemsPerDocument;
  for (int document = 0; document < documents; ++document) {
    const int turn = document % 5;
    TKind& kind = turn == 0 || turn == 2 ? entries : turn == 3 ? loans : exits;
    const bool deleted = document % 10 == 9;
    const bool moves = turn == 0 || turn == 1 || turn == 3; // receipt, issue, loan
    const bool returned = turn == 3 && document % 3 == 0;
    qorvan::TQORVANQuery& header = *kind.Header;
    quendor::Param(header, 0).SetAsDate(day);
    quendor::Param(header, 1).SetAsDate(later);
    if (!deleted)
      quendor::Param(header, 1).Clear();
    if (&kind != &loans)
      quendor::Param(header, 2).SetAsBoolean(turn <= 1);
    if (!header.Prepared())
      header.Prepare();
    header.ExecSQL();
    const int number = kind.Next++;
    qorvan::TQORVANQuery& item = *kind.Item;
    for (int i = 0; i < kItemsPerDocument; ++i) {
      const double qtd = 1 + (document + i) % 7;
      quendor::Param(item, 0).SetAsInteger(number);
      quendor::Param(item, 1).SetAsInteger(1 + material++ % plan.Materials);
      quendor::Param(item, 2).SetAsFloat(qtd);
      if (&kind == &loans) {
        quendor::Param(item, 3).SetAsDate(later);
        if (!returned)
          quendor::Param(item, 3).Clear();
      } else {
        quendor::Param(item, 3).SetAsFloat(0.25 * (1 + i));
        quendor::Param(item, 4).SetAsFloat(qtd * 0.25 * (1 + i));
      }
      if (!item.Prepared())
        item.Prepare();
      item.ExecSQL();
      if (moves && !deleted && !returned)
        balance += turn == 0 ? qtd : -qtd;
    }
  }
  for (TKind* kind : {&entries, &exits, &loans}) {
    kind->Header->UnPrepare();
    kind->Item->UnPrepare();
  }
  guard.Commit();
  return balance;
}

double BalanceSum(quendor::TDM& dm) {
  qorvan::TQORVANQuery& query = dm.Query0();
  quendor::FillQuery(query, {"Select Sum(T04_EstqAtual) as Saldo From T04_MATE"});
  query.Open();
  const double sum = query.FieldByName("Saldo").AsFloat();
  query.Close();
  return sum;
}

} // namespace

int main(int argc, char** argv) {
  quendor::bench::TAppBenchArgs args{100'000, 500'000, {}};
  if (!quendor::bench::ParseAppBenchArgs(argc, argv, "recalculation", args))
    return 2;
  const TLoadPlan plan{args.Materials, args.Movements};
  const std::unique_ptr<QTemporaryDir> temporary = quendor::bench::BenchFolder(args, "recalculation");
  if (!temporary)
    return 1;

  qorvan::Initialize();
  try {
    quendor::TDM dm(temporary->path().toStdString());
    quendor::bench::OpenWithTables(dm);
    const auto loadStart = Clock::now();
    const double expected = Load(dm, plan);
    const double loadSeconds = Seconds(loadStart);

    quendor::TTransactionGuard spoil(dm.Database1());
    quendor::FillQuery(dm.Query1(), {"Update T04_MATE Set T04_EstqAtual = 999, T04_CustoMedio = Null"});
    dm.Query1().ExecSQL();
    spoil.Commit();

    quendor::TRecalculationProgress progress;
    const auto start = Clock::now();
    const quendor::TRecalculationResult result = quendor::RecalculaEstoque(progress);
    const double seconds = Seconds(start);
    if (result != quendor::TRecalculationResult::Done)
      throw std::runtime_error("the recalculation failed");
    const double sum = BalanceSum(dm);
    if (std::fabs(sum - expected) > 1e-6)
      throw std::runtime_error("balance sum " + std::to_string(sum) + ", expected " +
                               std::to_string(expected));

    const int movements = plan.Movements / kItemsPerDocument * kItemsPerDocument;
    std::printf("folder: %d materials, %d movement items in %d documents (loaded in %.1f s)\n",
                plan.Materials, movements, movements / kItemsPerDocument, loadSeconds);
    std::printf("recalculation: %.2f s, %.2f us per movement item, balance sum %.0f as expected\n", seconds,
                seconds * 1e6 / movements, sum);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "recalculation benchmark: %s\n", error.what());
    return 1;
  }
  return 0;
}
