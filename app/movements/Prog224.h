#pragma once

// TForm224, "Exclusão de Entradas": the deletion of a goods receipt; its deletion takes its stored quantities
// back out of stock.

#include "app/movements/receipt_exclusion_form.h"

namespace quendor {

class TForm224 : public TReceiptExclusionForm {
  Q_OBJECT
public:
  explicit TForm224(QWidget* parent = nullptr);
};

} // namespace quendor
