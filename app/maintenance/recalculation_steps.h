#pragma once

// Rebuilding every material's balance (T04_EstqAtual) and average cost (T04_CustoMedio) from the stored
// movements: the balance is live receipts minus live issues minus loan items not yet returned (orders
// and requisitions move no stock); the average cost is the quantity-weighted mean of the item values of
// every live entry document, orders included, over items with a positive quantity. A material without
// such items keeps its average cost. Null costs, average costs, minimum, ideal and current stocks become
// 0 on the way. Only T04_MATE is written.
//
// The statements run on the data module's scratch queries (Query0 reads the balance totals, Query1
// writes them; Query1 reads the average costs, Query2 writes them). UI thread only.

#include <QString>

namespace quendor {

// What a window shows while the recalculation runs; every call may be ignored.
class TRecalculationProgress {
public:
  virtual ~TRecalculationProgress() = default;
  // A new phase begins; `label` is its caption.
  virtual void Phase(const QString& label) { (void)label; }
  // The phase will write `rows` rows; the count starts at 0.
  virtual void Start(int rows) { (void)rows; }
  // Row `row` (1 is the first) is written.
  virtual void Row(int row) { (void)row; }
};

inline constexpr const char* kRotuloEntradas = "Recalculando saldo do estoque - entradas";
inline constexpr const char* kRotuloSaidas = "Recalculando saldo do estoque - saídas";
inline constexpr const char* kRotuloEmprestimos = "Recalculando saldo do estoque - empréstimos";
inline constexpr const char* kRotuloCustoMedio = "Recalculando custo médio";

// The balances, in the three phases receipts, issues, loans. Runs inside the caller's transaction and
// lets every exception pass.
void RecalculaSaldoEstoque(TRecalculationProgress& progress);
// The average costs. Runs inside the caller's transaction and lets every exception pass.
void RecalculaCustoMedio(TRecalculationProgress& progress);

enum class TRecalculationResult { Done, BalanceFailed, AverageCostFailed };

// Both steps in one transaction on the data module's database, committed with a forced flush: a failure
// anywhere rolls every balance and average cost back to what they were and says which step failed. A
// failure to start the transaction reaches the caller.
TRecalculationResult RecalculaEstoque(TRecalculationProgress& progress);

} // namespace quendor
