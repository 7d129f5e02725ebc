#pragma once

// TReceiptAlterationForm: the alteration tabs of purchase orders (TForm202) and goods receipts
// (TForm222) on the alteration base. The live documents of the kind are searched by number or supplier
// (TDocumentListSearch); the chosen one opens on the page "Alteração" with its header (a receipt's note
// number frNF, the date, the supplier, any live one, deactivated ones included, the observation) and
// its items by material number. OK saves the change through TContrT17_ENTR, which replaces the stored
// items and, for a receipt, moves the balances by the difference in one transaction (a change never
// alters costs), and refuses a document someone else deleted, converted or undid since it was listed;
// then the document's printout (TForm386 or TForm315) opens and the list comes back with it current.
// UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/receipt_controller.h"
#include "app/movements/receipt_search.h"

namespace quendor {

class TReceiptAlterationForm : public TAlterationFormBase {
  Q_OBJECT
public:
  TDocumentListSearch Search;
  // Header; frNF exists on the receipt tab only.
  platform::TTextEdit* frNF = nullptr;
  platform::TDBLookupComboBox* frNumFornec;
  platform::TTextEdit* frObs;
  platform::TDataSource DataSourceT08;

  TContrT17_ENTR objController;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current document on the edit page: its items, its header; focus to the date.
  void BotaoAlteraClick() override;
  // Refuses an empty list, checks the header and saves the change.
  void BotaoOKClick() override;

protected:
  // `receipt`: goods receipts, else purchase orders.
  TReceiptAlterationForm(QWidget* parent, bool receipt);

  // Every live supplier, deactivated ones included; a receipt's list formats.
  void ActivateHeader() override;
  bool ValidateItem(int material) override;

private:
  bool Receipt_;
};

} // namespace quendor
