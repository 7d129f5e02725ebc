#pragma once

// TForm250, "Inclusão de Requisições - Por Número": a new requisition whose materials are named by its
// number, typed or picked in the search dialog (requisition_entry_form.h).

#include "app/movements/requisition_entry_form.h"

namespace quendor {

class TForm250 : public TRequisitionEntryForm {
  Q_OBJECT
public:
  explicit TForm250(QWidget* parent = nullptr);
};

} // namespace quendor
