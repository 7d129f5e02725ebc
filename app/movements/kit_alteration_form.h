#pragma once

// TKitAlterationForm: the alteration tabs of the documents made of kits that TContrT19_SAID writes
// (kit issues TForm292, kit requisitions TForm258): the alteration base with the kit block
// (kit_block.h) in place of the single-item entry. Opening a stored document loads its rows into
// MemTable1 as stored (a kit is not exploded again) and rebuilds the kit list from them, one line per
// kit number, name and count, so two additions alike show as one line whose removal takes both. UI
// thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/kit_block.h"

namespace quendor {

class TKitAlterationForm : public TAlterationFormBase {
  Q_OBJECT
public:
  TKitBlock* KitBlock = nullptr;

  // Back to the list, both lists emptied.
  void BotaoCancelaClick() override;

protected:
  using TAlterationFormBase::TAlterationFormBase;

  // Creates the kit block under the header inputs made so far.
  void CreateKitBlock(const TKitBlockOptions& options);
  // The start of BotaoAlteraClick: OpenDocument with the document's rows, then its kit list; false
  // (back to the list) when either is refused.
  bool OpenKitDocument();

  // Kits are added without an item check.
  bool ValidateItem(int) override { return true; }
};

} // namespace quendor
