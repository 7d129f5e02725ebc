#pragma once

// TContrT08_FORN: the suppliers register's rules. It validates a new or changed supplier (name, CNPJ
// and their uniqueness among live suppliers), inserts or updates it, and deletes it softly (an
// exclusion date) unless a live order or receipt names it. The CNPJ is kept in its formatted form
// (FormatCpfCnpj), so uniqueness holds however it was typed. Statements run on the data module's
// Query1; writes in one transaction on Database1.
//
// One controller serves one operation: the caller fills OBJ_MODEL, calls the operation and shows
// MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input to focus. UI thread only.
//
// Raises (engine exceptions reach the caller): the start of the transaction in Gravar and Excluir, and
// the use test of Excluir. Everything else is caught and becomes MSG_MENSAGEM.

#include "app/core/register_operation.h"
#include "app/registers/supplier_model.h"

#include <QString>

namespace quendor {

class TContrT08_FORN {
public:
  // MSG_FOCO after a failed Validar. kFocoNomeDuplicado is not a refusal but a question: the form asks
  // MSG_MENSAGEM and saves on Yes.
  static constexpr int kFocoNome = 1;
  static constexpr int kFocoCnpj = 2;
  static constexpr int kFocoNomeDuplicado = 4;

  // vOperacao of Validar (register_operation.h).
  static constexpr const QString& kAlteracao = quendor::kAlteracao;
  static constexpr const QString& kInclusao = quendor::kInclusao;

  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;
  TModelT08_FORN OBJ_MODEL;

  // Rewrites OBJ_MODEL.T08_CNPJ to its formatted form; refuses an empty name and a CNPJ whose check
  // digits are wrong (an 11-digit number too); then asks about a name another live supplier has and
  // refuses a CNPJ another live supplier has (the refusal replaces the question). A database failure
  // gives the access message with the name's focus, never the question's code. True when all pass.
  bool Validar(const QString& vOperacao);
  // Rewrites the CNPJ again, then inserts the supplier (number 0: never deactivated; its number is left
  // to the table) or updates all its columns, and commits.
  bool Gravar();
  // Writes today's exclusion date, unless a live order or receipt names the supplier.
  bool Excluir();
};

} // namespace quendor
