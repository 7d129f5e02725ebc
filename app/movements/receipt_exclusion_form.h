#pragma once

// TReceiptExclusionForm: the deletion tabs of purchase orders (TForm204) and goods receipts (TForm224).
// The live documents of the kind are searched by number or supplier (TDocumentListSearch); the chosen one is
// deleted, after a confirmation, through its own TContrT17_ENTR, which takes a receipt's stored items
// back out of stock in the same transaction (an order moves no stock) and refuses a document someone
// else deleted, converted or undid meanwhile. The outcome, a failure too, is shown as information.
// UI thread only.

#include "app/core/Prog944.h"
#include "app/movements/receipt_search.h"

namespace quendor {

class TReceiptExclusionForm : public TForm944 {
  Q_OBJECT
public:
  TDocumentListSearch Search;

  // A list already shown is searched again; otherwise the filter takes the focus.
  void FormActivate() override;
  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  void DBGrid1DblClick() override { BotaoExcluiClick(); }
  // Asks, then deletes the current document and searches again.
  void BotaoExcluiClick() override;

protected:
  // `receipt`: goods receipts, else purchase orders.
  TReceiptExclusionForm(QWidget* parent, bool receipt);

private:
  bool Receipt_;
};

} // namespace quendor
