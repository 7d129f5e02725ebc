#pragma once

// TForm200, "Inclusão de Pedidos - Por Número": a new purchase order whose materials are named by number.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm200 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm200(QWidget* parent = nullptr);
};

} // namespace quendor
