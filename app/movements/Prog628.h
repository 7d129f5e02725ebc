#pragma once

// TForm628, "Devolução dos Empréstimos - Por Kit": the return of lent kits (TLoanReturnForm). The
// record tab lists the loan's kits still out; "Devolução" (or a double click) marks the current kit
// returned today, and with it every item of that kit number. UI thread only.

#include "app/movements/kit_block.h"
#include "app/movements/loan_return_form.h"

namespace quendor {

class TForm628 : public TLoanReturnForm {
  Q_OBJECT
public:
  explicit TForm628(QWidget* parent = nullptr);

  // The kit list; its inputs for adding kits are hidden.
  TKitBlock* KitBlock;

  // Opens the current loan with its kits and items still out; the focus to frObs1.
  void BotaoAlteraClick() override;
  // Marks the current kit and its items returned today, after the question.
  void BotaoExcluiMaterialClick() override;
};

} // namespace quendor
