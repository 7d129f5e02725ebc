/*
 * Empties six movement tables and zeroes the material figures under one guard, then records the
 * moment in the settings file. The statements are built from a table of text pairs, and the stamp
 * text comes from a separate function.
 */
#include "app/maintenance/delete_movements_write.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"

#include <QSettings>
#include <string>

namespace quendor {

namespace {

struct TMovementTable {
  const char* Delete;
  const char* Condition;
};

// Headers and items of every document kind; the key condition holds for every stored row.
constexpr TMovementTable kMovementTables[] = {
    {"Delete From T17_ENT1 ", "T17_NumEntrada  <> 0 "}, {"Delete From T18_ENT2 ", "T18_NumEntrada  <> 0 "},
    {"Delete From T19_SAI1 ", "T19_NumSaida    <> 0 "}, {"Delete From T20_SAI2 ", "T20_NumSaida    <> 0 "},
    {"Delete From T21_EMP1 ", "T21_NumEmprest  <> 0 "}, {"Delete From T22_EMP2 ", "T22_NumEmprest  <> 0 "},
};

} // namespace

// Case matters in the pattern: MM is the month, mm the minutes.
QString CarimboExclusao(const QDateTime& when) {
  return QString::fromUtf8("Movimentação excluída em ") + when.toString("dd/MM/yyyy hh:mm:ss");
}

void ExcluiTodosLancamentos() {
  {
    // This inner block ends the guard's life before the settings file is touched, so the stamp is
    // written only once the commit has returned.
    TTransactionGuard guard(DM().Database1());
    qorvan::TQORVANQuery& deletion = DM().Query1();
    for (const TMovementTable& table : kMovementTables) {
      FillQuery(deletion, {table.Delete, "Where ", table.Condition});
      deletion.ExecSQL();
    }
    qorvan::TQORVANQuery& zero = DM().Query2();
    FillQuery(zero, {"Update T04_MATE       ", "Set   ", "T04_CustoMedio  = 0 , ", "T04_EstqAtual   = 0   ",
                     "Where ", "T04_NumMaterial > 0   "});
    zero.ExecSQL();
    guard.Commit();
  }
  QSettings settings(DM().SettingsFile(), QSettings::IniFormat);
  settings.setValue("Zera/Data", CarimboExclusao(QDateTime::currentDateTime()));
  settings.sync();
}

} // namespace quendor
