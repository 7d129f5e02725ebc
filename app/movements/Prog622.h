#pragma once

// TForm622, "Alteração de Empréstimos - Por Kit": the live loans holding a kit item, found by number or
// employee; the chosen one opens with its kits (a kit partly returned shows a row per return date and
// one for the part still out). Kits are added and removed as in TForm620, a kit already returned is
// never removed, and OK saves through TContrT21_EMPR, which gives back the items still out and lends
// the kits listed again; returned items stay as they are. After a save the kit loan's note opens and
// the list returns on the same loan. UI thread only.

#include "app/movements/alteration_form_base.h"
#include "app/movements/kit_block.h"
#include "app/movements/loan_form.h"
#include "app/movements/loan_search.h"

namespace quendor {

class TForm622 : public TLoanForm<TAlterationFormBase> {
  Q_OBJECT
public:
  explicit TForm622(QWidget* parent = nullptr);

  TLoanSearch Search;
  TKitBlock* KitBlock;

  void BotaoFiltrarClick() override;
  void RadioGroup1Click() { Search.Click(); }
  // Opens the current loan with its kits and items; the focus to frData.
  void BotaoAlteraClick() override;
  // Validates the header and saves the change; on success the message, the note and the list.
  void BotaoOKClick() override;
};

} // namespace quendor
