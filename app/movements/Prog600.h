#pragma once

// TForm600, "Inclusão de Empréstimos - Por Número": a new loan whose materials are named by their number.

#include "app/movements/loan_entry_form.h"

namespace quendor {

class TForm600 : public TLoanEntryForm {
  Q_OBJECT
public:
  explicit TForm600(QWidget* parent = nullptr);
};

} // namespace quendor
