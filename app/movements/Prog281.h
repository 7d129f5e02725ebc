#pragma once

// TForm281, "Inclusão de Saídas - Por Num. Original": a new issue whose materials are named by their original
// (manufacturer's) number.

#include "app/movements/issue_entry_form.h"

namespace quendor {

class TForm281 : public TIssueEntryForm {
  Q_OBJECT
public:
  explicit TForm281(QWidget* parent = nullptr);
};

} // namespace quendor
