#pragma once

// What the two reports of the stock's cost share: the note among their criteria and their "not found"
// message.

#include "app/reports/report_description.h"

namespace quendor {

// "Não serão considerados os itens com estoque zero ou negativo."
TCriterion StockCostNote();

inline const char* const kStockCostNotFound = "Materiais não encontrados.";

} // namespace quendor
