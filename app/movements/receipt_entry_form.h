#pragma once

// TReceiptEntryForm: the entry tabs of a new purchase order (TForm200 by number, TForm210 by bar code,
// TForm211 by original number) or goods receipt (TForm220, TForm230, TForm231 likewise) on the
// entry-form base. It adds the header (the supplier's note number frNF of a receipt, the date, the
// supplier, the observation and, for a receipt, the check box that makes the unit values the
// materials' costs), checks each item and the header through TContrT17_ENTR and saves the document in
// one write, which posts a receipt's quantities; an order moves no stock. After a save the printout of
// the new document opens (TForm386 for an order, TForm315 for a receipt) and a new document starts, on
// the same date. UI thread only.

#include "app/movements/entry_form_base.h"
#include "app/movements/receipt_controller.h"
#include "platform/data/data_source.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>

namespace quendor {

class TReceiptEntryForm : public TEntryFormBase {
  Q_OBJECT
public:
  // Header; frNF and CheckBox1 exist on the receipt forms only.
  platform::TTextEdit* frNF = nullptr;
  platform::TDBLookupComboBox* frNumFornec;
  platform::TTextEdit* frObs;
  QCheckBox* CheckBox1 = nullptr;
  platform::TDataSource DataSourceT08;

  TContrT17_ENTR objController;

  // Refuses an empty list, checks the header and saves; on success the message, the printout and a new
  // document.
  void BotaoOKClick() override;
  // No supplier, empty observation (and note number), empty list; focus on the first header input.
  void BotaoCancelaClick() override;

protected:
  // `receipt`: a goods receipt, else a purchase order; `key`: how the user names an item's material.
  TReceiptEntryForm(QWidget* parent, bool receipt, TEntryKey key);

  // The live, active suppliers, fresh each time the tab comes to the front; a receipt's list formats.
  void ActivateHeader() override;
  bool ValidateItem(int material) override;

private:
  bool Receipt_;
};

} // namespace quendor
