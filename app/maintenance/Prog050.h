#pragma once

// TForm050, "Reordena Arquivos": verifies and repairs the sixteen table files, runs the table upgrade,
// rebuilds their indexes, counts their records and, when every table came through, recalculates the
// stock balances and average costs (TForm051). The user picks the tables in DBGrid1 (a click in a row
// toggles its check box); the weekly run (TForm052) creates the window unseen and calls
// ReordenaSemanal over all of them.
//
// The main window closes every tab before showing it. While it works the data module's database is
// disconnected and reconnected, and each table is opened exclusively by the maintenance table of the
// upgrade (engine default session): a table another copy of the program holds is reported, marked
// "Erro" and left as it is, index included. Each table's index is dropped only right before it is
// rebuilt, so an unchecked table keeps its index. UI thread only; no exception leaves BotaoOKClick.

#include "app/core/table_upgrade.h"
#include "platform/data/data_source.h"
#include "platform/data/mem_table.h"
#include "platform/ui/db_grid.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

namespace quendor {

class TForm050 : public QDialog {
  Q_OBJECT
public:
  explicit TForm050(QWidget* parent);
  ~TForm050() override;

  platform::TDBGrid* DBGrid1;
  QPlainTextEdit* Memo1;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;
  // One row per table: Check, Resultado ("", "OK" or "Erro"), Descricao, Tabela (the data file), Registros,
  // Removidos (the records its repair took away).
  platform::TMemTable MemTable;
  platform::TDataSource DataSource1;

  // The reorganisation of the checked rows.
  void BotaoOKClick();
  // The same over every row, without a question (the weekly run checks them all).
  void ReordenaSemanal();
  // Verifies one table and rebuilds its indexes into the current row's Resultado.
  void RecriaIndice(bool vCheck, const QString& vTabela);
  // Verification and repair of one table; false, after its message, when it cannot be used.
  bool VerificaTabela(const QString& vTabela);
  // The table's record count into the current row's Registros.
  void ContaRegistros(const QString& vTabela);
  // One message naming every table whose repair took records away, with how many (none: no message).
  void AvisaRegistrosRemovidos();
  // The balance and average-cost recalculation window, shown modally.
  void RecalculaSaldo();
  // The table upgrade every start runs (table_upgrade.h).
  void NovosCamposNasTabelas();

private:
  void MontaTabela();
  void MontaRegistro(const QString& vTabela, const QString& vDescricao);
  void Message(const QString& text);

  TTableUpgrade Upgrade_;
  bool Running_ = false;
};

} // namespace quendor
