#pragma once

// TForm260, "Inclusão de Requisições - Por Cód. Barras": a new requisition whose materials are named by its
// bar code; the number found is shown beside it (requisition_entry_form.h).

#include "app/movements/requisition_entry_form.h"

namespace quendor {

class TForm260 : public TRequisitionEntryForm {
  Q_OBJECT
public:
  explicit TForm260(QWidget* parent = nullptr);
};

} // namespace quendor
