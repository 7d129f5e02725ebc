#pragma once

// TForm626, "Devolução dos Empréstimos": the return of items lent by themselves (TLoanReturnForm).
// The record tab, "Devolução", lists the loan's items still out; "Devolução" (or a double click) marks
// the current one returned today. UI thread only.

#include "app/movements/loan_return_form.h"

namespace quendor {

class TForm626 : public TLoanReturnForm {
  Q_OBJECT
public:
  explicit TForm626(QWidget* parent = nullptr);

  // Opens the current loan with its items still out; the focus to frObs1.
  void BotaoAlteraClick() override;
  // Marks the current item returned today, after the question.
  void BotaoExcluiMaterialClick() override;
};

} // namespace quendor
