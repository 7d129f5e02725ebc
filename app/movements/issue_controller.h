#pragma once

// TContrT19_SAID: the one writer of requisitions and issues (T19_SAI1 headers, T20_SAI2 items) and of
// the balance changes they make in T04_MATE. A requisition (T19_Saida False) moves no stock; an issue
// lowers each material's balance by its items, and a change or deletion gives the old quantities back
// first. Balances move only by increment UPDATEs inside the document's transaction, never as computed
// values, and may become negative.
//
// A form creates one controller and keeps it for many operations: it fills the OBJ_MODEL fields the
// operation reads, calls it and shows MSG_MENSAGEM; after a failed Validar, MSG_FOCO names the input
// to focus. Each statement is prepared once per controller and run again with new values; it stands
// in for the data module's Query1 (Query2 for the give-back while the stored items are walked) and
// raises that query's events (prepared_statements.h). UI thread only; the controller goes before the
// data module.
//
// Every write is one transaction on DM().Database1() run by RunDocumentWrite (document_write.h),
// committed with a forced flush; any failure, the start of the transaction included, rolls everything
// back and becomes MSG_MENSAGEM with a false answer. A change, deletion, conversion or undo re-reads the
// document inside the transaction and refuses with kDocumentoAlterado (document_write.h) when it is no longer
// live and of the kind the form read (for the undo: an issue that came from a requisition); its kind then
// comes from the stored row. The duplicate document-number check runs again inside the save's transaction.

#include "app/core/prepared_statements.h"
#include "app/movements/issue_model.h"
#include "app/movements/item_check.h"
#include "platform/data/dataset.h"

#include <QString>
#include <utility>
#include <vector>

namespace quendor {

class TContrT19_SAID {
public:
  // Validar's operations: the item under entry, a new document, a changed one.
  static constexpr const QString& kDetalhe = quendor::kDetalhe;
  static constexpr const QString& kInclusao = quendor::kInclusao;
  static constexpr const QString& kAlteracao = quendor::kAlteracao;

  // MSG_FOCO after a failed Validar("DETALHE").
  static constexpr int kFocoNumMaterial = kFocoItemMaterial;
  static constexpr int kFocoQtd = kFocoItemQtd;
  static constexpr int kFocoValor = kFocoItemValor;
  // MSG_FOCO after a failed header check (also after Gravar refused a document number taken meanwhile).
  static constexpr int kFocoData = 1;
  static constexpr int kFocoNumCC = 2;
  static constexpr int kFocoNumFunc = 3;
  static constexpr int kFocoNF = 4;

  TModelT19_SAID OBJ_MODEL;
  QString MSG_MENSAGEM;
  int MSG_FOCO = 0;

  // "DETALHE" checks T20_NUMMATERIAL, T20_QTD and T20_VALOR; any other operation the header: date,
  // cost centre, employee and a document number no other live document has (the document itself
  // excluded on kAlteracao). The first failure ends it. Engine failures of the number check reach the
  // caller.
  bool Validar(const QString& vOperacao);

  // Saves the header and every row of `vMemTable` (the item list, item_list.h, read from its first
  // row; it is left at its end). T19_NUMSAIDA 0 inserts a document of the kind T19_SAIDA says and sets
  // T19_NUMSAIDA to its number; another number rewrites that document in place, keeping its kind.
  bool Gravar(platform::TDataSet& vMemTable);
  // Gravar of a change made on a tab that loaded the stored items `vItensLidos` (material and
  // quantity of each, in any order): refused with kDocumentoAlterado unless the stored items are still
  // exactly those, so a copy changed meanwhile by another user is never overwritten unseen.
  bool Gravar(platform::TDataSet& vMemTable, std::vector<std::pair<int, double>> vItensLidos);
  // Soft-deletes document T19_NUMSAIDA, of the kind T19_SAIDA says; an issue gives every stored
  // quantity back. The items stay.
  bool Excluir();
  // Turns requisition T19_NUMSAIDA into an issue with T19_DATA, T19_NUMCC, T19_NF, T19_OBS1 and
  // T19_OBS2 (employee and requisition date kept) and lowers the balances by its stored items.
  bool Converte();
  // Converte for a form that showed the requisition's items in `vItens` (fields T20_NumMaterial and
  // T20_Qtd, read from its first row; it is left at its end): refused with kDocumentoAlterado unless
  // the stored items are exactly those rows (materials and quantities, in any order), so the user
  // converts what the form showed, never a list changed meanwhile or cut short at the form's row limit.
  bool Converte(platform::TDataSet& vItens);
  // Turns issue T19_NUMSAIDA, converted from a requisition, back into one and gives its stored
  // quantities back; every other header column keeps its value.
  bool DesfazConversao();

private:
  // The steps of the operations above: they run inside the caller's transaction and let every
  // exception pass.
  // Inserts the header of a new document and reads its number back into T19_NUMSAIDA.
  void GravaSaidaMaster();
  // Inserts one T20_SAI2 row per row of `vMemTable`; for an issue each row lowers its balance.
  void GravaSaidaDetalhe(platform::TDataSet& vMemTable);
  // Lowers the balance of material `vNumMaterial` by `vQtd`; no such material changes nothing.
  void AtualizaSaldo(int vNumMaterial, double vQtd);
  // Writes today's exclusion date on the live document T19_NUMSAIDA of the kind `issue`, else raises
  // EDocumentChanged.
  void ExcluiSaida(bool issue);
  // Gives every stored item's quantity of document T19_NUMSAIDA back to its material.
  void AumentaSaldo();
  // The stored kind of document T19_NUMSAIDA, re-read inside the transaction; raises EDocumentChanged
  // unless it is live and of the kind `issue` (and, with `converted`, has a requisition date).
  void RequireStoredKind(bool issue, bool converted = false);
  // Raises EWriteRefused (document_write.h) when the issue being saved carries a document number
  // another live document has.
  void RequireFreeNumber();
  // Adds `sign` × each stored item's quantity of document T19_NUMSAIDA to its material's balance.
  void PostStoredItems(int sign);
  // Gravar's steps; with `expected` (material and quantity of each item, sorted) the stored items of a
  // change must be exactly those, else EDocumentChanged.
  bool GravaSaida(platform::TDataSet& vMemTable, const std::vector<std::pair<int, double>>* expected);
  // The conversion's steps; with `expected` (material and quantity of each item, sorted) the stored
  // items must be exactly those, else EDocumentChanged.
  bool ConverteSaida(const std::vector<std::pair<int, double>>* expected);

  TPreparedStatements Statements_;
};

} // namespace quendor
