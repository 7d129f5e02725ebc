/*
 * Builds the in-memory tables that the widget tests show. Each public function turns its rows into
 * lists of TVariant and hands them with a field list to Open, which creates the table, fills it
 * and returns it to the caller, who owns it. Values meet fields by position, so a field list and
 * the row lists beside it must change together.
 */
#include "tests/platform/ui/test_tables.h"

#include "platform/data/client_dataset.h"
#include "platform/data/mem_table.h"

namespace platform::testing {
namespace {

template <typename Table>
std::unique_ptr<Table> Open(const std::vector<std::pair<std::string, TFieldType>>& fields,
                            const std::vector<std::vector<TVariant>>& rows) {
  auto table = std::make_unique<Table>();
  // The fields must be defined before CreateDataSet. Strings get a size of 60, the other types 0.
  for (const auto& [name, type] : fields)
    table->FieldDefs().Add(name, type, type == ftString ? 60 : 0);
  table->CreateDataSet();
  for (const auto& row : rows)
    table->AppendRecord(row);
  // Appending moves the cursor, so the table is put back on its first record for the tests.
  table->First();
  return table;
}

} // namespace

std::unique_ptr<TMemTable> ItemTable(const std::vector<TItemRow>& rows) {
  std::vector<std::vector<TVariant>> values;
  // The total is computed here and stored as plain data: quantity 2 and value 3.5 give 7.
  for (const TItemRow& r : rows)
    values.push_back({TVariant(r.Number), TVariant(r.Name), TVariant(r.Quantity), TVariant(r.Value),
                      TVariant(r.Quantity * r.Value)});
  return Open<TMemTable>({{"MEM_NUMMATERIAL", ftInteger},
                          {"MEM_MATERIAL", ftString},
                          {"MEM_QTD", ftFloat},
                          {"MEM_VALOR", ftFloat},
                          {"MEM_TOTAL", ftFloat}},
                         values);
}

std::unique_ptr<TClientDataSet> GroupList(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::vector<TVariant>> values;
  for (const auto& [number, name] : rows)
    values.push_back({TVariant(number), TVariant(name)});
  return Open<TClientDataSet>({{"T06_NUMGRUPO", ftInteger}, {"T06_NOMEGRUPO", ftString}}, values);
}

std::unique_ptr<TMemTable> SupplierTable(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::vector<TVariant>> values;
  for (const auto& [number, name] : rows)
    values.push_back({TVariant(number), TVariant(name)});
  return Open<TMemTable>({{"T08_NUMFORNEC", ftInteger}, {"T08_FORNECEDOR", ftString}}, values);
}

std::unique_ptr<TMemTable> UserTable(const std::vector<std::pair<std::string, bool>>& rows) {
  std::vector<std::vector<TVariant>> values;
  for (const auto& [name, off] : rows)
    values.push_back({TVariant(name), TVariant(off)});
  return Open<TMemTable>({{"T01_NOME", ftString}, {"T01_DESATIVADO", ftBoolean}}, values);
}

} // namespace platform::testing
