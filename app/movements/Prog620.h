#pragma once

// TForm620, "Inclusão de Empréstimos - Por Kit": a new loan made of kits. Each kit added (TKitBlock) is
// exploded at once into one item per material carrying the kit's number and count; OK lends them all
// through TContrT21_EMPR, without any balance check, and the kit loan's note opens. UI thread only.

#include "app/movements/entry_form_base.h"
#include "app/movements/kit_block.h"
#include "app/movements/loan_form.h"

namespace quendor {

class TForm620 : public TLoanForm<TEntryFormBase> {
  Q_OBJECT
public:
  explicit TForm620(QWidget* parent = nullptr);

  TKitBlock* KitBlock;

  // Validates the header and saves the loan; on success the message, the note and a new loan.
  void BotaoOKClick() override;
  // No employee, empty observations, both lists empty; focus to frData. The date stays.
  void BotaoCancelaClick() override;
};

// The kit block of the kit loan tabs: kits named "Kits que compõem este empréstimo", no item values,
// and the return dates with `returns`.
TKitBlock* CreateLoanKitBlock(TAppForm* form, QWidget* group, platform::TMemTable& items, bool returns);

} // namespace quendor
