#pragma once

// The upgrade every start runs over the tables of the data folder (and every reorganisation again), so
// that tables of earlier releases gain this release's file format, locale, columns and settings, and
// files earlier releases left behind go away. Every clause is conditional: a second run changes nothing.
//
// It works through a maintenance table component of its own (the engine's default session, addressing
// each table by its data file in the data folder) and the data module's Query0, which it leaves
// closed. A table that cannot be read or altered is skipped and the others go on; a message is shown
// (TDM::MyMessage, error, OK) only while `messagesOn` answers true. UI thread.

#include "engine/components/table.h"

#include <QString>
#include <functional>

namespace quendor {

class TDM;

class TTableUpgrade {
public:
  TTableUpgrade(TDM& dm, std::function<bool()> messagesOn);

  // The whole upgrade: format, locale, columns, leftover files; Query0 closed at the end.
  void NovosCamposNasTabelas();
  // Upgrades one table ("T01_USUA.DAT", "T01_USUA.IDX") when its format version begins with "3": its
  // index file is deleted and the engine upgrades the table. Failures are ignored.
  void AtualizaTabelasVersao4(const QString& vTabela, const QString& vIndice);
  // Gives the table `vTabelaSQL` (its data file at `vTabela`) locale 1046 when it has another one. A
  // table whose locale cannot be read is left alone.
  void CorrigeLocale(const QString& vTabelaSQL, const QString& vTabela);

  // The maintenance table component (its owner is the reorganisation window's caller).
  qorvan::TQORVANTable& Table() { return Table_; }

private:
  void AddNewColumns();
  void Message(const QString& text);
  // Points the maintenance table, closed, at `dataFile` in the data folder.
  void Address(const QString& dataFile, bool exclusive);

  TDM& DM_;
  std::function<bool()> MessagesOn_;
  qorvan::TQORVANTable Table_;
};

} // namespace quendor
