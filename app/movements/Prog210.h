#pragma once

// TForm210, "Inclusão de Pedidos - Por Cód. Barras": a new purchase order whose materials are named by bar
// code.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm210 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm210(QWidget* parent = nullptr);
};

} // namespace quendor
