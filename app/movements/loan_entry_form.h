#pragma once

// TLoanEntryForm: the loan entry tabs (TForm600 by number, TForm610 by bar code, TForm611 by original
// number) on the entry-form base. A new loan of single materials to one employee: the header (date,
// employee, two observation lines) and the item list are kept in memory and saved at once through
// TContrT21_EMPR, which lowers the balances. An item is refused when the material's balance cannot
// cover its quantity, after a warning about a balance below the minimum (when the settings ask for
// it). After a save the loan's note opens and a new loan starts, on the same date. UI thread only.

#include "app/movements/entry_form_base.h"
#include "app/movements/loan_form.h"

namespace quendor {

class TLoanEntryForm : public TLoanForm<TEntryFormBase> {
  Q_OBJECT
public:
  // Validates the header and saves the loan; on success the message, the note and a new loan.
  void BotaoOKClick() override;
  // No employee, empty observations, empty list; focus to frData. The date stays.
  void BotaoCancelaClick() override;

protected:
  TLoanEntryForm(QWidget* parent, TEntryKey key, const QString& removeCaption = "Exclui item");

private:
  // The search button of a code kind: a search closed with no choice keeps the code typed and empties
  // the number shown, so no material stays named by it.
  void PickMaterial();
};

} // namespace quendor
