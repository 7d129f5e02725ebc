#pragma once

// TForm611, "Inclusão de Empréstimos - Por Num. Original": a new loan whose materials are named by their
// original (manufacturer's) number.

#include "app/movements/loan_entry_form.h"

namespace quendor {

class TForm611 : public TLoanEntryForm {
  Q_OBJECT
public:
  explicit TForm611(QWidget* parent = nullptr);
};

} // namespace quendor
