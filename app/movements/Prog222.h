#pragma once

// TForm222, "Alteração de Entradas": the change of a stored goods receipt; its change moves the balances by
// the difference.

#include "app/movements/receipt_alteration_form.h"

namespace quendor {

class TForm222 : public TReceiptAlterationForm {
  Q_OBJECT
public:
  explicit TForm222(QWidget* parent = nullptr);
};

} // namespace quendor
