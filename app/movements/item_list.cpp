/*
 * Builds, fills and formats the in-memory item table through the shared field names. The fields
 * must exist before rows are appended or formats applied, since both look them up by name.
 */
#include "app/movements/item_list.h"

#include "app/core/data_module.h"
#include "app/core/register_text.h"

namespace quendor {

void CreateItemList(platform::TMemTable& table) {
  // An open list keeps the structure it was opened with; the definitions below are not applied to
  // it.
  if (table.Active()) {
    table.EmptyTable();
    return;
  }
  auto& defs = table.FieldDefs();
  // A closed table may still hold definitions, and adding the same names again would duplicate
  // them.
  defs.Clear();
  defs.Add(kMemNumMaterial, platform::ftInteger);
  defs.Add(kMemMaterial, platform::ftString, kMemMaterialSize);
  defs.Add(kMemQtd, platform::ftFloat);
  defs.Add(kMemValor, platform::ftFloat);
  defs.Add(kMemTotal, platform::ftFloat);
  defs.Add(kMemNumKit, platform::ftInteger);
  defs.Add(kMemQtdKit, platform::ftInteger);
  defs.Add(kMemDevolucao, platform::ftDate);
  defs.Add(kMemSequencial, platform::ftInteger);
  table.CreateDataSet();
}

void AppendItem(platform::TMemTable& table, const TItemRow& row) {
  table.Append();
  table.FieldByName(kMemNumMaterial).SetAsInteger(row.NumMaterial);
  table.FieldByName(kMemMaterial).SetAsString(row.Material);
  table.FieldByName(kMemQtd).SetAsFloat(row.Qtd);
  table.FieldByName(kMemValor).SetAsFloat(row.Valor);
  table.FieldByName(kMemTotal).SetAsFloat(row.Total);
  table.FieldByName(kMemNumKit).SetAsInteger(row.NumKit);
  table.FieldByName(kMemQtdKit).SetAsInteger(row.QtdKit);
  // Without a return date the field is left unset, so the row does not carry a zero date that
  // would read as returned.
  if (row.Devolucao) {
    table.FieldByName(kMemDevolucao).SetAsDateTime(*row.Devolucao);
  }
  table.FieldByName(kMemSequencial).SetAsInteger(row.Sequencial);
  table.Post();
}

void ApplySettingsDisplayFormats(platform::TMemTable& table) {
  const std::string quantity = DecimalsFormat(",0.", DM().vCasasDecQtd).toStdString();
  const std::string value = DecimalsFormat(",0.", DM().vCasasDecVal).toStdString();
  // Totals take the unit value's decimal places, not the quantity's.
  table.FieldByName(kMemQtd).SetDisplayFormat(quantity);
  table.FieldByName(kMemValor).SetDisplayFormat(value);
  table.FieldByName(kMemTotal).SetDisplayFormat(value);
}

} // namespace quendor
