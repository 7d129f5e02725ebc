#pragma once

// TContrT04_MATE: the materials register's rules. It validates a new or changed material, inserts or
// updates it, deletes it softly (an exclusion date) unless a live movement uses it, and finds one live,
// active material by number, bar code or original number for the item fields of the movement
// documents. Statements run on the data module's Query1; writes in one transaction on Database1.
//
// One controller serves one operation: the caller fills OBJ_MODEL, calls the operation and shows
// MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input to focus. UI thread only.
//
// Raises (engine exceptions reach the caller): the start of the transaction in Gravar and Excluir, and
// the two use tests of Excluir. Everything else is caught and becomes MSG_MENSAGEM.

#include "app/core/register_operation.h"
#include "app/registers/material_model.h"

#include <QString>

namespace quendor {

class TContrT04_MATE {
public:
  // MSG_FOCO after a failed Validar: the input to focus. kFocoNomeDuplicado is not a refusal but a
  // question: the form asks MSG_MENSAGEM and saves on Yes.
  static constexpr int kFocoNome = 1;
  static constexpr int kFocoGrupo = 2;
  static constexpr int kFocoEstqIdeal = 3;
  static constexpr int kFocoNomeDuplicado = 4;
  static constexpr int kFocoCodBarra = 5;
  static constexpr int kFocoNumOriginal = 6;

  // vOperacao of Validar (register_operation.h).
  static constexpr const QString& kAlteracao = quendor::kAlteracao;
  static constexpr const QString& kInclusao = quendor::kInclusao;

  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;
  TModelT04_MATE OBJ_MODEL;

  // Name, group and stock order first (the first failure ends it), then the uniqueness of name, bar
  // code and original number among live materials (the material itself excluded on a change); each
  // later failure of these three replaces the message and focus of an earlier one. True when all pass.
  bool Validar(const QString& vOperacao);
  // Inserts the material (number 0: never deactivated, balance 0, registered today) or updates every
  // column the windows edit (balance, average cost, sale value and registration date stay).
  bool Gravar();
  // Writes today's exclusion date, unless a live order, receipt, requisition or issue uses the
  // material (loans are not consulted): then false with the refusal.
  bool Excluir();

  // The look-ups of the movement documents: one live, active material copied into OBJ_MODEL, or false
  // with the message to show. They leave Query1 open on their result and do not touch MSG_FOCO.
  // By bar code (blanks around it ignored): number, name, cost, balance and unit.
  bool PesquisarCodBarras(const QString& vCodBarras);
  // By original number, as typed: number, name, cost, balance and unit.
  bool PesquisarNumOriginal(const QString& vNumOriginal);
  // By number: name, cost, balance, minimum stock and unit.
  bool PesquisarNumMaterial(int vNumMaterial);
};

} // namespace quendor
