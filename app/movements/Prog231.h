#pragma once

// TForm231, "Inclusão de Entradas - Por No. Original": a new goods receipt whose materials are named by
// original number.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm231 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm231(QWidget* parent = nullptr);
};

} // namespace quendor
