#pragma once

// TForm290, "Inclusão de Saídas - Por Kit": a new issue made of whole kits. Each kit added is exploded
// at once into its materials (kit_block.h); OK saves the issue through TContrT19_SAID, which lowers each
// material's balance by its rows, and opens the kit issue note TForm372. No list is required: an issue
// without kits is saved without items.

#include "app/movements/issue_entry_form.h"

namespace quendor {

class TForm290 : public TIssueEntryForm {
  Q_OBJECT
public:
  explicit TForm290(QWidget* parent = nullptr);
};

} // namespace quendor
