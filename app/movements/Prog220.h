#pragma once

// TForm220, "Inclusão de Entradas - Por Número": a new goods receipt whose materials are named by number.

#include "app/movements/receipt_entry_form.h"

namespace quendor {

class TForm220 : public TReceiptEntryForm {
  Q_OBJECT
public:
  explicit TForm220(QWidget* parent = nullptr);
};

} // namespace quendor
