#pragma once

// Small open tables for the data-aware widget tests.

#include "platform/data/dataset.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

struct TItemRow {
  int Number;
  std::string Name;
  double Quantity;
  double Value;
};

// MEM_NUMMATERIAL, MEM_MATERIAL, MEM_QTD, MEM_VALOR, MEM_TOTAL (quantity × value), open on its first row.
std::unique_ptr<TDataSet> ItemTable(const std::vector<TItemRow>& rows);

// T08_NUMFORNEC, T08_FORNECEDOR.
std::unique_ptr<TDataSet> SupplierTable(const std::vector<std::pair<int, std::string>>& rows);

// T01_NOME, T01_DESATIVADO.
std::unique_ptr<TDataSet> UserTable(const std::vector<std::pair<std::string, bool>>& rows);

} // namespace platform::testing
