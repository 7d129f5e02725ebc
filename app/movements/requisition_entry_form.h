#pragma once

// TRequisitionEntryForm: the tab on which a new requisition is entered, an employee's request for
// materials. The header is the requisition date, the employee and an observation; the items are named
// by number, bar code or original number (TForm250, TForm260, TForm261 choose the key) at the
// material's cost, with no look at its balance, since a requisition moves no stock. OK saves header
// and list through TContrT19_SAID as a requisition (no cost centre, no document number, no issue
// date), shows the requisition's note TForm396 and starts the next requisition on the same date.
// UI thread only.

#include "app/movements/entry_form_base.h"
#include "app/movements/issue_controller.h"
#include "app/movements/kit_block.h"
#include "platform/data/data_source.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

namespace quendor {

class TRequisitionEntryForm : public TEntryFormBase {
  Q_OBJECT
public:
  platform::TDBLookupComboBox* frNumFunc;
  platform::TTextEdit* frObs;
  platform::TDataSource DataSourceT16;

  // Refuses an empty list (kits: saves one), checks the header, saves; a refused or failed save keeps
  // what was typed.
  void BotaoOKClick() override;
  // No employee, no observation, empty lists; the date stays. Focus to the date.
  void BotaoCancelaClick() override;

protected:
  TRequisitionEntryForm(QWidget* parent, TEntryKey key);
  // A requisition made of kits: the kit block in place of the single-item entry.
  TRequisitionEntryForm(QWidget* parent, const TKitBlockOptions& kits);

  // The kit block of a kit requisition; null on the single-item tabs.
  TKitBlock* KitBlock = nullptr;

  // The live, active employees, reloaded on each activation.
  void ActivateHeader() override;
  // Validar("DETALHE") on the material, the quantity and the shown cost.
  bool ValidateItem(int material) override;

private:
  // The header inputs, in tab order.
  void CreateHeader();

  // The writer of every requisition of this tab; its model is filled anew for each check and save.
  TContrT19_SAID objController;
};

} // namespace quendor
