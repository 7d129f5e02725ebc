#pragma once

// TForm230, "Inclusão de Entradas - Por Cód. Barras": a new goods receipt whose materials are named by bar
// code.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm230 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm230(QWidget* parent = nullptr);
};

} // namespace quendor
