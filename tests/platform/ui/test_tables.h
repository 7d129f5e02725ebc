#pragma once

// Small open in-memory tables for the data-aware widget tests, each on its first row.

#include "platform/data/client_dataset.h"
#include "platform/data/mem_table.h"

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

// A document's item list: MEM_NUMMATERIAL, MEM_MATERIAL, MEM_QTD, MEM_VALOR, MEM_TOTAL (quantity × value).
std::unique_ptr<TMemTable> ItemTable(const std::vector<TItemRow>& rows);

// A register's result list: T06_NUMGRUPO, T06_NOMEGRUPO.
std::unique_ptr<TClientDataSet> GroupList(const std::vector<std::pair<int, std::string>>& rows);

// T08_NUMFORNEC, T08_FORNECEDOR.
std::unique_ptr<TMemTable> SupplierTable(const std::vector<std::pair<int, std::string>>& rows);

// T01_NOME, T01_DESATIVADO.
std::unique_ptr<TMemTable> UserTable(const std::vector<std::pair<std::string, bool>>& rows);

} // namespace platform::testing
