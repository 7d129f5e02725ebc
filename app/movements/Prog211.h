#pragma once

// TForm211, "Inclusão de Pedidos - Por No. Original": a new purchase order whose materials are named by
// original number.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm211 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm211(QWidget* parent = nullptr);
};

} // namespace quendor
