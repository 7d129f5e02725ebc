#pragma once

// The controller of the simple registers, written once and driven by a register's description
// (simple_register.h). A controller serves one operation: the form fills the row, calls Validar and,
// only when it passes, Gravar; an exclusion form calls Excluir alone. Each leaves the text to show in
// MSG_MENSAGEM. Statements run on the data module's Query1; every write is one transaction.
//
// Raises (the rest is caught into MSG_MENSAGEM): Gravar and Excluir when the transaction cannot start,
// Excluir when its use test fails. UI thread only.

#include "app/core/register_operation.h"
#include "app/registers/simple_register.h"
#include "engine/components/query.h"

#include <QString>

namespace quendor {

class TSimpleRegisterCore {
public:
  explicit TSimpleRegisterCore(const TSimpleRegister& reg) : Register_(reg) {}

  // The text of the last outcome, for the form to show.
  QString MSG_MENSAGEM;

  // False, with the message, when the name is empty once blanks and control characters are dropped from
  // its ends, or when another live row (deactivated or not) has the same name.
  bool Validar(const QString& vOperacao, const TSimpleRow& row);
  // Inserts the row (number 0, not deactivated; its number is left to the table) or updates the stored
  // one, and commits.
  bool Gravar(const TSimpleRow& row);
  // Writes today's date into the row's exclusion date unless a live row of another table uses it.
  bool Excluir(int number);

  const TSimpleRegister& Register() const { return Register_; }

  // Fills `query` with one of the register's lists and its "contains" pattern: every live row whose name
  // holds `filter` anywhere, in name order. The filter goes in as the bound :p00 = "%" + filter + "%".
  static void FillList(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines,
                       const QString& filter);

private:
  const TSimpleRegister& Register_;
};

// A register's controller with its own model: `TModel` holds the row under the register's field names
// and gives it to the core through Row(). OBJ_MODEL is created with the controller and owned by it.
template <class TModel> class TSimpleRegisterController : public TSimpleRegisterCore {
public:
  TModel OBJ_MODEL;

  bool Validar(const QString& vOperacao) { return TSimpleRegisterCore::Validar(vOperacao, OBJ_MODEL.Row()); }
  bool Gravar() { return TSimpleRegisterCore::Gravar(OBJ_MODEL.Row()); }
  bool Excluir() { return TSimpleRegisterCore::Excluir(OBJ_MODEL.Row().Number); }

protected:
  using TSimpleRegisterCore::TSimpleRegisterCore;
};

} // namespace quendor
