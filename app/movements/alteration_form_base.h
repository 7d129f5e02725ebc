#pragma once

// TAlterationFormBase: the alteration tabs of the stock documents (orders, receipts, requisitions,
// issues, loans, their kit documents and the loan returns) on the alteration template TForm942 with
// the shared item block (item_block_form.h) in TabSheet2's GroupBox1. The family adds its search
// (BotaoFiltrarClick through LoadClientDS with the list's number column), its header inputs in
// HeaderGrid, the item group (CreateItemGroup; kit and return families hide the single-item inputs
// through TEntryItemOptions::ShowItemInputs and add their own block), its checks and its save:
//
//   void TFormNNN::BotaoAlteraClick() {
//     if (!OpenDocument(kItemStatement)) return;      // edit page, frNumero, MemTable1 loaded
//     frNF->setText(RowText("T19_NF")); ...           // the header from ClientDS1's current row
//     frData->setFocus();
//   }
//   void TFormNNN::BotaoOKClick() {
//     fill objController.OBJ_MODEL (number: DocumentNumber());
//     SaveChange(objController, {{kFocoData, frData}, ...}, [this] { return objController.Gravar(MemTable1);
//     });
//   }
//
// Every activation returns to the list and drops the change being made (the list is emptied); while
// the program is open it then applies the number formats, runs ActivateHeader (the family's look-ups)
// and searches a shown list again. The form's own modal windows (search dialog, note) pause the
// activation handler, and message boxes hold it off (TDM), so they do not count as leaving the tab.
// UI thread only.

#include "app/movements/item_block_form.h"

#include <string>
#include <utility>
#include <vector>

namespace quendor {

class TAlterationFormBase : public TItemBlockForm<TForm942> {
  Q_OBJECT
public:
  // The most items the edit page holds; a stored document with more is refused, not cut short (its
  // save would delete the rows beyond).
  static constexpr int kMaxItems = 9999;
  // Shown (error) when a document has more than kMaxItems items.
  static const QString kTooManyItems;
  // The limit in force: kMaxItems; tests lower it so a refusal needs no ten thousand rows.
  int MaxItems = kMaxItems;

  // Back to the list, the change dropped; while the program is open: the number formats (the balance
  // keeps three decimals),
  // ActivateHeader, and a shown list searched again (else frFiltro focused).
  void FormActivate() override;
  // Back to the list searched again, with the document in frNumero current (else the first row).
  void BotaoCancelaClick() override;

  // A double click on a row of the list opens it for change, as BotaoAltera does.
  void DBGrid1DblClick() override { BotaoAlteraClick(); }

  // The number of the document on the edit page (frNumero), 0 when none.
  int DocumentNumber() const;

protected:
  // `keyField`: the list's number column (e.g. "T19_NumSaida").
  TAlterationFormBase(QWidget* parent, std::string keyField);

  // The start of BotaoAlteraClick: false (nothing done) while the list's grid is hidden. Otherwise the
  // edit page is shown, frNumero takes the current row's number, the item inputs are cleared and
  // MemTable1 is reloaded from `itemStatement` run on DM().Query1 with its one parameter (:P0) := the
  // number. A load that fails (the engine's message) or a document with more than MaxItems items
  // (kTooManyItems) is refused: the message, back to the list, false.
  bool OpenDocument(const std::vector<std::string>& itemStatement);

  // Reloads `table` (emptied first) from `statement` run on DM().Query1 with its one parameter (:P0) :=
  // DocumentNumber(): each of the table's fields takes the statement's column of its name when there
  // is one (the item list's numbers and name else 0 and empty). False, with the table emptied, when
  // the statement gives more than MaxItems rows. Engine failures reach the caller. OpenDocument runs
  // it for MemTable1; a family with a second list (kits) runs it for that one after OpenDocument.
  bool LoadRows(const std::vector<std::string>& statement, platform::TMemTable& table);

  // The current list row's column, for the header fill.
  QString RowText(const std::string& field) const;
  int RowInteger(const std::string& field) const;
  QDate RowDate(const std::string& field) const;

  // The save of a change once the family has filled its controller's model: Validar("ALTERAÇÃO")
  // (a refusal shows MSG_MENSAGEM and focuses the input `focus` gives for MSG_FOCO), then `gravar` (a
  // failure shows MSG_MENSAGEM and stays on the edit page with everything typed), then MSG_MENSAGEM
  // (information), the note with the number (activation paused) and back to the list with the changed
  // document current (BotaoCancelaClick).
  template <class TController>
  bool SaveChange(TController& controller, std::initializer_list<TFocusCode> focus,
                  const std::function<bool()>& gravar) {
    if (!ValidateAndWrite(controller, TController::kAlteracao, focus, gravar))
      return false;
    FinishChange(controller.MSG_MENSAGEM);
    return true;
  }
  // The end of a successful change: `message` (information), the note, back to the list.
  void FinishChange(const QString& message);

  const std::string& KeyField() const { return KeyField_; }
  // Material and quantity of each item OpenDocument loaded, for the controller's check that the
  // stored items are still those when the change is saved (e.g. TContrT19_SAID::Gravar(list, items)).
  const std::vector<std::pair<int, double>>& LoadedItems() const { return LoadedItems_; }

private:
  std::string KeyField_;
  std::vector<std::pair<int, double>> LoadedItems_;
};

} // namespace quendor
