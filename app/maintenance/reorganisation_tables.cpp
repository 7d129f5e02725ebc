#include "app/maintenance/reorganisation_tables.h"

#include "app/core/data_tables.h"
#include "engine/components/table_damage.h"

#include <algorithm>
#include <exception>

namespace quendor {

namespace {

constexpr int kRepairAttempts = 3;

// Closes the component and points it, for an exclusive open, at the data file in the folder.
void Address(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile) {
  table.Close();
  table.SetTableName((folder + dataFile).toStdString());
  table.SetExclusive(true);
}

// The table's name without the data file's extension ("T04_MATE.DAT" -> "T04_MATE").
std::string TableOf(const QString& dataFile) {
  return dataFile.section('.', 0, 0).toUpper().toStdString();
}

// Closes the component however its user leaves the block.
struct TClose {
  qorvan::TQORVANTable& Table;
  ~TClose() { Table.Close(); }
};

} // namespace

const std::vector<TReorganisationTable>& ReorganisationTables() {
  static const std::vector<TReorganisationTable> tables = {
      {"T01_USUA.DAT", QString::fromUtf8("Usuários")},
      {"T02_ACES.DAT", QString::fromUtf8("Opções de Acesso")},
      {"T03_CONF.DAT", QString::fromUtf8("Configuração")},
      {"T04_MATE.DAT", QString::fromUtf8("Materiais")},
      {"T06_GRUP.DAT", QString::fromUtf8("Grupos")},
      {"T07_CC.DAT", QString::fromUtf8("Centro de Custo")},
      {"T08_FORN.DAT", QString::fromUtf8("Fornecedores")},
      {"T11_KIT1.DAT", QString::fromUtf8("Kits de Materiais")},
      {"T12_KIT2.DAT", QString::fromUtf8("Itens dos Kits")},
      {"T16_FUNC.DAT", QString::fromUtf8("Funcionários")},
      {"T17_ENT1.DAT", QString::fromUtf8("Pedidos/Entradas")},
      {"T18_ENT2.DAT", QString::fromUtf8("Itens das Entradas")},
      {"T19_SAI1.DAT", QString::fromUtf8("Requisições/Saídas")},
      {"T20_SAI2.DAT", QString::fromUtf8("Itens das Saídas")},
      {"T21_EMP1.DAT", QString::fromUtf8("Empréstimos")},
      {"T22_EMP2.DAT", QString::fromUtf8("Itens dos Empréstimos")},
  };
  return tables;
}

bool IsReorganisationTable(const QString& dataFile) {
  for (const TReorganisationTable& table : ReorganisationTables())
    if (table.Tabela.compare(dataFile, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

TVerifyResult VerifyAndRepair(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile) {
  TClose close{table};
  TVerifyResult result;
  try {
    Address(table, folder, dataFile);
    if (!table.Exists())
      return {TVerifyOutcome::NotFound};
  } catch (const std::exception&) {
    return {TVerifyOutcome::Unchecked};
  }
  try {
    if (table.VerifyTable())
      return {TVerifyOutcome::Sound};
    // A repair that mends something still reports what it found; the next one finds the table sound.
    for (int attempt = 0; attempt < kRepairAttempts; ++attempt) {
      const bool sound = table.RepairTable(false);
      result.RecordsRemoved += std::max(table.RecordsRemovedByRepair(), 0);
      if (sound) {
        result.Outcome = TVerifyOutcome::Sound;
        return result;
      }
    }
    result.Outcome = TVerifyOutcome::Corrupt;
  } catch (const std::exception& error) {
    // A file the engine cannot take for a table is damaged, not held by anyone.
    result.Outcome = qorvan::IsDamagedTableError(error) ? TVerifyOutcome::Corrupt : TVerifyOutcome::NoAccess;
  }
  return result;
}

void RebuildIndexes(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile) {
  TClose close{table};
  Address(table, folder, dataFile);
  const TTableIndexes indexes = TableIndexes(TableOf(dataFile));
  // Each call opens the table exclusively for itself, so a copy of the program that took the table
  // after the verification stops the rebuild here rather than sharing a half-built index.
  table.DeleteAllIndexes();
  if (!indexes.PrimaryColumn.empty())
    table.AddIndex("", indexes.PrimaryColumn, {platform::TIndexOption::ixPrimary});
  for (const auto& [name, column] : indexes.Secondary)
    table.AddIndex(name, column, {});
}

int32_t CountRecords(qorvan::TQORVANTable& table, const QString& folder, const QString& dataFile) {
  TClose close{table};
  Address(table, folder, dataFile);
  table.Open();
  return table.RecordCount();
}

} // namespace quendor
