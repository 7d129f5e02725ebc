#pragma once

// TIssueEntryForm: the issue entry tabs (TForm270 by number, TForm280 by bar code, TForm281 by original
// number) on the entry-form base. The header (document number, date, cost centre, employee, note) and
// the item list are kept in memory and saved at once through TContrT19_SAID, which posts the balances;
// while items are added the form warns about a balance below the minimum (when the settings ask for
// it) and asks about a negative one, but never refuses on stock. After a save the note opens
// and a new issue starts, on the same date. UI thread only.

#include "app/movements/entry_form_base.h"
#include "app/movements/issue_controller.h"
#include "app/movements/kit_block.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/text_edit.h"

namespace quendor {

class TIssueEntryForm : public TEntryFormBase {
  Q_OBJECT
public:
  platform::TTextEdit* frNF;
  platform::TDBLookupComboBox* frNumCC;
  platform::TDBLookupComboBox* frNumFunc;
  platform::TTextEdit* frObs;
  platform::TDataSource DataSourceT07;
  platform::TDataSource DataSourceT16;

  TContrT19_SAID objController;

  // Validates the header and saves the issue; on success the message, the note and a new issue.
  void BotaoOKClick() override;
  // No cost centre or employee, empty note and document number, empty lists; focus to frNF.
  void BotaoCancelaClick() override;

protected:
  TIssueEntryForm(QWidget* parent, TEntryKey key);
  // An issue made of kits: the kit block in place of the single-item entry.
  TIssueEntryForm(QWidget* parent, const TKitBlockOptions& kits);

  // The kit block of a kit issue; null on the single-item tabs.
  TKitBlock* KitBlock = nullptr;

  void ActivateHeader() override;
  bool CheckItemStock() override;
  bool ValidateItem(int material) override;

private:
  // The header inputs, in tab order.
  void CreateHeader();
};

} // namespace quendor
