/*
 * Wraps a fixed Portuguese notice in a criterion built by NoteCriterion.
 */
#include "app/reports/stock_cost_reports.h"

namespace quendor {

TCriterion StockCostNote() {
  return NoteCriterion("Label1", "Não serão considerados os itens com estoque zero ou negativo.");
}

} // namespace quendor
