#pragma once

// TContrT21_EMPR: the one writer of loans of materials to employees (T21_EMP1 headers, T22_EMP2
// items). A loan lowers the balance (T04_EstqAtual) of every material lent when it is saved; a return
// raises it again row by row; deleting a loan gives back what is still out. An item row is out while
// its return date T22_Devolucao is null; a returned row is never rewritten or removed here. Loans never
// touch costs.
//
// Every write is one transaction on the data module's Database1: balances move only by increment
// statements inside it, and any failure rolls the whole write back and leaves the operation's text in
// MSG_MENSAGEM. A change, a deletion and a return act only on a live loan whose rows are still as the
// form read them (rows are named by their key, MEM_SEQUENCIAL of the item list); otherwise they change
// nothing and answer kDocumentoAlterado, so nothing is credited or lent twice.
//
// The form fills OBJ_MODEL (never reset here), calls Validar and then the write, and shows
// MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input to focus. Each statement is
// prepared once per controller and run again with new values; it stands in for the data module's
// Query1 (Query2 for the postings while the stored items are walked) and raises that query's events
// (prepared_statements.h). The controller goes before the data module. UI thread only. Nothing raises.

#include "app/core/prepared_statements.h"
#include "app/movements/item_check.h"
#include "app/movements/loan_model.h"
#include "platform/data/dataset.h"

#include <QString>

namespace quendor {

class TContrT21_EMPR {
public:
  // MSG_FOCO after a failed item check.
  static constexpr int kFocoMaterial = kFocoItemMaterial;
  static constexpr int kFocoQtd = kFocoItemQtd;
  // MSG_FOCO after a failed header check.
  static constexpr int kFocoData = 1;
  static constexpr int kFocoFuncionario = 2;

  // vOperacao of Validar: kDetalhe checks the item, any other text the header.
  static constexpr const QString& kDetalhe = quendor::kDetalhe;
  static constexpr const QString& kInclusao = quendor::kInclusao;
  static constexpr const QString& kAlteracao = quendor::kAlteracao;

  TModelT21_EMPR OBJ_MODEL;
  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;

  // The item check (material, positive quantity) or the header check (date, employee). The first
  // failure ends it. The item list is not checked: a loan without items is a header alone.
  bool Validar(const QString& vOperacao);

  // Saves the loan with the rows of `vMemTable` (the item list of item_list.h) that carry no return
  // date; each is lent: its material's balance falls by its quantity. T21_NUMEMPREST 0 inserts a new
  // loan and leaves its number there. Otherwise the live loan of that number is changed: its header
  // rewritten, its rows still out given back and removed, and the list's rows lent again; returned
  // rows stay as they are. A list row naming a stored row that is no longer out refuses the change.
  bool Gravar(platform::TDataSet& vMemTable);
  // Marks the live loan T21_NUMEMPREST deleted (today) and gives back its rows still out. The item
  // rows stay.
  bool Excluir();
  // Stores the observations of the live loan T21_NUMEMPREST and returns every list row that carries a
  // return date: the stored row it names (MEM_SEQUENCIAL) gets that date and its quantity goes back to
  // stock. A row already returned, or not of this loan, refuses the whole return.
  bool Devolver(platform::TDataSet& vMemTable);

private:
  // The steps of the writes; they run inside the caller's transaction and catch nothing.
  void GravaEmprestimoMaster();
  void AlteraEmprestimoMaster();
  void ConfereItensFora(platform::TDataSet& vMemTable);
  void GravaEmprestimoDetalhe(platform::TDataSet& vMemTable);
  void AtualizaSaldo(int vNumMaterial, double vQtd);
  void AumentaSaldo();
  void ExcluiEmprestimo();
  void DevolveItem(int vSequencial, qorvan::TDateTime vDevolucao);

  TPreparedStatements Statements_;
};

} // namespace quendor
