#pragma once

// TForm204, "Exclusão de Pedidos": the deletion of a purchase order; its deletion moves no stock.

#include "app/movements/receipt_exclusion_form.h"

namespace quendor {

class TForm204 : public TReceiptExclusionForm {
  Q_OBJECT
public:
  explicit TForm204(QWidget* parent = nullptr);
};

} // namespace quendor
