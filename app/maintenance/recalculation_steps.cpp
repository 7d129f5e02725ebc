/*
 * Recomputes stock figures by pairing two queries: one holds grouped totals open while the other
 * runs a prepared update for each row. Balances come first, through a table of phases that share
 * one posting routine, then average costs. RecalculaEstoque owns the transaction around both
 * steps, turns exceptions into a result code, and closes the reading query that a failed loop
 * leaves open.
 */
#include "app/maintenance/recalculation_steps.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"

#include <exception>
#include <string>
#include <vector>

namespace quendor {

namespace {

// A statement prepared for a loop of rows stays prepared only for that loop, also when a row fails.
class TPreparedLoop {
public:
  explicit TPreparedLoop(qorvan::TQORVANQuery& query) : Query_(query) { Query_.Prepare(); }
  // Runs during unwinding too, where a second exception leaving the destructor would end the
  // program, so a failure to unprepare is swallowed.
  ~TPreparedLoop() {
    try {
      Query_.UnPrepare();
    } catch (...) {
    }
  }
  TPreparedLoop(const TPreparedLoop&) = delete;
  TPreparedLoop& operator=(const TPreparedLoop&) = delete;

private:
  qorvan::TQORVANQuery& Query_;
};

// Null columns that the balance and cost figures rely on become 0; the balance itself starts from 0.
const std::vector<std::vector<std::string>> kResets = {
    {"Update T04_MATE   ", "Set   ", "T04_EstqAtual = 0 "},
    {"Update T04_MATE   ", "Set   ", "T04_Custo  =  0   ", "Where ", "T04_Custo is Null "},
    {"Update T04_MATE    ", "Set   ", "T04_CustoMedio = 0 ", "Where ", "T04_CustoMedio is Null "},
    {"Update T04_MATE    ", "Set   ", "T04_EstqMinimo = 0 ", "Where ", "T04_EstqMinimo is Null "},
    {"Update T04_MATE   ", "Set   ", "T04_EstqIdeal = 0 ", "Where ", "T04_EstqIdeal is Null "},
    {"Update T04_MATE   ", "Set   ", "T04_EstqAtual = 0 ", "Where ", "T04_EstqAtual is Null "},
};

// The balance phases: the totals by material of live receipts, live issues and loan items still out,
// and the statement that posts each total (the receipts set the balance, the others lower it).
struct TBalancePhase {
  const char* Label;
  // The phase first resets every balance and null figure (kResets).
  bool Resets;
  std::vector<std::string> Totals;
  // Must name the material column selected in Totals, since PostTotals looks it up by this name.
  const char* MaterialField;
  std::vector<std::string> Update;
};

// Must stay above kBalancePhases, which copies it while being initialised in order of definition.
const std::vector<std::string> kLowerBalance = {"Update T04_MATE      ", "Set   ",
                                                "T04_EstqAtual   = T04_EstqAtual - :P0", "Where ",
                                                "T04_NumMaterial = :P1"};

// The order matters: receipts overwrite the balance, so they must precede the subtractions.
// Receipts of 10, issues of 3 and loans of 2 leave 10, then 7, then 5; with no receipts the reset
// 0 becomes -3, then -5.
const TBalancePhase kBalancePhases[] = {
    {kRotuloEntradas,
     true,
     {"Select T18_NumMaterial, Sum(T18_Qtd) as vSaldo ", "From  T17_ENT1 ,T18_ENT2 ", "Where ",
      "T17_NumEntrada = T18_NumEntrada  and ", "T17_Entrada    = True            and ",
      "T17_Exclusao  is Null  ", "Group by T18_NumMaterial "},
     "T18_NumMaterial",
     {"Update T04_MATE      ", "Set   ", "T04_EstqAtual   = :P0", "Where ", "T04_NumMaterial = :P1"}},
    {kRotuloSaidas,
     false,
     {"Select T20_NumMaterial, Sum(T20_Qtd) as vSaldo ", "From  T19_SAI1, T20_SAI2 ", "Where ",
      "T19_NumSaida = T20_NumSaida and ", "T19_Saida    = True         and ", "T19_Exclusao is Null     ",
      "Group by T20_NumMaterial "},
     "T20_NumMaterial",
     kLowerBalance},
    {kRotuloEmprestimos,
     false,
     {"Select T22_NumMaterial, Sum(T22_Qtd) as vSaldo ", "From  T21_EMP1, T22_EMP2 ", "Where ",
      "T21_NumEmprest = T22_NumEmprest and ", "T21_Exclusao  is Null           and ",
      "T22_Devolucao is Null    ", "Group by T22_NumMaterial "},
     "T22_NumMaterial",
     kLowerBalance},
};

// Writes every row of the totals open on `totals` (material in `materialField`, quantity in vSaldo)
// with the statement `update`, whose :P0 takes the quantity and :P1 the material.
void PostTotals(qorvan::TQORVANQuery& totals, const char* materialField,
                const std::vector<std::string>& update, TRecalculationProgress& progress) {
  progress.Start(totals.RecordCount());
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, update);
  // Declared after the statement is filled, as the constructor prepares it; the destructor
  // unprepares it on return or exception.
  TPreparedLoop prepared(query);
  int row = 0;
  for (totals.First(); !totals.Eof(); totals.Next()) {
    Param(query, 0).SetAsFloat(totals.FieldByName("vSaldo").AsFloat());
    Param(query, 1).SetAsInteger(totals.FieldByName(materialField).AsInteger());
    query.ExecSQL();
    progress.Row(++row);
  }
  // Reached only when the loop has posted its rows; after an exception RecalculaEstoque closes the
  // totals.
  totals.Close();
}

} // namespace

void RecalculaSaldoEstoque(TRecalculationProgress& progress) {
  qorvan::TQORVANQuery& totals = DM().Query0();
  for (const TBalancePhase& phase : kBalancePhases) {
    progress.Phase(QString::fromUtf8(phase.Label));
    FillQuery(totals, phase.Totals);
    totals.Open();
    if (phase.Resets)
      for (const std::vector<std::string>& reset : kResets) {
        // The resets go through Query1, so the totals already open on Query0 stay open for
        // posting.
        FillQuery(DM().Query1(), reset);
        DM().Query1().ExecSQL();
      }
    PostTotals(totals, phase.MaterialField, phase.Update, progress);
  }
}

void RecalculaCustoMedio(TRecalculationProgress& progress) {
  progress.Phase(QString::fromUtf8(kRotuloCustoMedio));
  qorvan::TQORVANQuery& costs = DM().Query1();
  // The filter on positive quantities keeps the divisor above zero. Items of 10 at 2.00 and 30 at
  // 4.00 give 140 / 40 = 3.50.
  FillQuery(costs, {"Select SUM(T18_Qtd * T18_Valor) / SUM(T18_Qtd) AS vCM, T18_NumMaterial ",
                    "From T17_ENT1, T18_ENT2  ", "Where ", "T17_NumEntrada  = T18_NumEntrada  and ",
                    "T17_Exclusao is Null and ", "T18_Qtd         > 0  and ", "T18_NumMaterial > 0      ",
                    "Group By T18_NumMaterial ", "Order By T18_NumMaterial "});
  costs.Open();
  progress.Start(costs.RecordCount());

  // Query1 is still being read here, so the updates need a query of their own.
  qorvan::TQORVANQuery& update = DM().Query2();
  FillQuery(update, {"Update T04_MATE       ", "Set   ", "T04_CustoMedio  = :P0 ", "Where ",
                     "T04_NumMaterial = :P1 "});
  TPreparedLoop prepared(update);
  int row = 0;
  for (costs.First(); !costs.Eof(); costs.Next()) {
    const platform::TField& average = costs.FieldByName("vCM");
    // A null average, as when no item has a value, is stored as 0.
    update.ParamByName("P0").SetAsFloat(average.IsNull() ? 0.0 : average.AsFloat());
    update.ParamByName("P1").SetAsInteger(costs.FieldByName("T18_NumMaterial").AsInteger());
    update.ExecSQL();
    progress.Row(++row);
  }
  costs.Close();
}

TRecalculationResult RecalculaEstoque(TRecalculationProgress& progress) {
  // Each early return below leaves without a commit, so the guard's destructor undoes the work of
  // both steps.
  TTransactionGuard guard(DM().Database1());
  try {
    RecalculaSaldoEstoque(progress);
  } catch (const std::exception&) {
    DM().Query0().Close();
    return TRecalculationResult::BalanceFailed;
  }
  try {
    RecalculaCustoMedio(progress);
    // Inside the try, so a failed commit is also reported as AverageCostFailed.
    guard.Commit();
  } catch (const std::exception&) {
    DM().Query1().Close();
    return TRecalculationResult::AverageCostFailed;
  }
  return TRecalculationResult::Done;
}

} // namespace quendor
