#pragma once

// TForm202, "Alteração de Pedidos": the change of a stored purchase order; its change moves no stock.

#include "app/movements/receipt_alteration_form.h"

namespace quendor {

class TForm202 : public TReceiptAlterationForm {
  Q_OBJECT
public:
  explicit TForm202(QWidget* parent = nullptr);
};

} // namespace quendor
