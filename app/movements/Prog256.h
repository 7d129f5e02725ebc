#pragma once

// TForm256, "Inclusão de Requisições - Por Kit": a new requisition made of whole kits. Each kit added
// is exploded at once into its materials (kit_block.h); OK saves the requisition through
// TContrT19_SAID, which moves no stock, and opens the kit requisition note TForm376. No list is
// required: a requisition without kits is saved as a header alone.

#include "app/movements/requisition_entry_form.h"

namespace quendor {

class TForm256 : public TRequisitionEntryForm {
  Q_OBJECT
public:
  explicit TForm256(QWidget* parent = nullptr);
};

} // namespace quendor
