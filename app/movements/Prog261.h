#pragma once

// TForm261, "Inclusão de Requisições - Por No. Original": a new requisition whose materials are named by its
// manufacturer's original number; the number found is shown beside it (requisition_entry_form.h).

#include "app/movements/requisition_entry_form.h"

namespace quendor {

class TForm261 : public TRequisitionEntryForm {
  Q_OBJECT
public:
  explicit TForm261(QWidget* parent = nullptr);
};

} // namespace quendor
