#pragma once

// TContrT17_ENTR: the one writer of purchase orders and goods receipts (T17_ENT1 headers, T18_ENT2
// items). An order is a plan and moves no stock; a receipt adds each item's quantity to its material's
// balance (T04_EstqAtual) and, when asked, makes the item's unit value the material's cost (T04_Custo).
// An order becomes a receipt by Converte; DesfazConversao makes it an order again.
//
// Every write is one transaction on the data module's Database1: balances move only by increment
// statements inside it, and any failure rolls the whole write back (document, items and balances) and
// leaves the operation's text in MSG_MENSAGEM. Excluir, a change by Gravar, Converte and
// DesfazConversao act on the stored document only while it is still live and of the kind the caller
// expects (an order, a receipt); otherwise they change nothing and answer kDocumentoAlterado. The
// stock they take back or post is that of the stored items, read inside the transaction.
//
// The form fills OBJ_MODEL (never reset here), calls Validar and then the write, and shows
// MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input to focus. Each statement is
// prepared once per controller and run again with new values; it stands in for the data module's
// Query1 (Query2 for the postings while the stored items are walked) and raises that query's events
// (prepared_statements.h). The controller goes before the data module. UI thread only.
//
// Raises: only the note test of Validar lets engine failures through to the caller.

#include "app/core/prepared_statements.h"
#include "app/movements/item_check.h"
#include "app/movements/receipt_model.h"
#include "platform/data/dataset.h"

#include <QString>
#include <utility>
#include <vector>

namespace quendor {

class TContrT17_ENTR {
public:
  // MSG_FOCO after a failed item check.
  static constexpr int kFocoMaterial = kFocoItemMaterial;
  static constexpr int kFocoQtd = kFocoItemQtd;
  static constexpr int kFocoValor = kFocoItemValor;
  // MSG_FOCO after a failed header check.
  static constexpr int kFocoData = 1;
  static constexpr int kFocoFornecedor = 2;
  static constexpr int kFocoNota = 3;

  // vOperacao of Validar: the item check, and the header check of a new or a changed document (any
  // text other than kDetalhe checks the header; only kAlteracao leaves the document's own note out).
  static constexpr const QString& kDetalhe = quendor::kDetalhe;
  static constexpr const QString& kInclusao = quendor::kInclusao;
  static constexpr const QString& kAlteracao = quendor::kAlteracao;

  TModelT17_ENTR OBJ_MODEL;
  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;

  // The item check (material, quantity, positive unit value) or the header check (date, supplier, a
  // note number not used by another live document of the supplier). The first failure ends it.
  bool Validar(const QString& vOperacao);

  // Saves the document with the items of `vMemTable` (the item list of item_list.h, read from its
  // first row to its end). T17_NUMENTRADA 0 inserts a new one and leaves its number there; otherwise
  // the stored document of that number and kind is changed: its header rewritten, its old items (for a
  // receipt, their quantities out of stock) replaced by the list's. A receipt posts every item, and
  // with `vAlteraCusto` also writes its unit value as the material's cost. The note test runs again
  // inside the transaction.
  bool Gravar(platform::TDataSet& vMemTable, bool vAlteraCusto);
  // Marks the document deleted (today) when it is live and of the kind T17_ENTRADA says; a receipt's
  // stored items leave stock. The item rows stay.
  bool Excluir();
  // Makes the live order T17_NUMENTRADA a receipt with T17_DATA, T17_NF, T17_OBS1 and T17_OBS2 (order
  // date and supplier kept) and posts its stored items, as the table holds them, into stock; with
  // `vAlteraCusto` their unit values become the materials' costs.
  bool Converte(bool vAlteraCusto);
  // Converte for a form that showed the order's items in `vItens` (fields T18_NumMaterial and T18_Qtd,
  // read from its first row; it is left at its end): refused with kDocumentoAlterado unless the stored
  // items are exactly those rows (materials and quantities, in any order), so the user converts what
  // the form showed, never a list changed meanwhile or cut short at the form's row limit.
  bool Converte(platform::TDataSet& vItens, bool vAlteraCusto);
  // Makes the live receipt T17_NUMENTRADA, converted from an order (it has an order date), an order
  // again and takes its stored items back out of stock; costs stay.
  bool DesfazConversao();

private:
  // Whether another live document of the supplier holds T17_NF (not blank); with `change` the
  // document itself does not count.
  bool NotaJaCadastrada(bool change);
  // The steps of the writes; they run inside the caller's transaction and catch nothing.
  void GravaEntradaMaster();
  void AlteraEntradaMaster();
  void GravaEntradaDetalhe(platform::TDataSet& vMemTable, bool vAlteraCusto);
  void ExcluiEntrada();
  // Adds `sign` × each stored item's quantity of the document to its material's balance; with
  // `vAlteraCusto` its unit value becomes the material's cost.
  void PostaItensGravados(int sign, bool vAlteraCusto);
  // Converte's write; with `expected` the stored items must be those.
  bool ConverteEntrada(const std::vector<std::pair<int, double>>* expected, bool vAlteraCusto);

  TPreparedStatements Statements_;
};

} // namespace quendor
