#pragma once

// TForm610, "Inclusão de Empréstimos - Por Cód. Barras": a new loan whose materials are named by their bar
// code.

#include "app/movements/loan_entry_form.h"

namespace quendor {

class TForm610 : public TLoanEntryForm {
  Q_OBJECT
public:
  explicit TForm610(QWidget* parent = nullptr);
};

} // namespace quendor
