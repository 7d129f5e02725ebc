#pragma once

// TForm280, "Inclusão de Saídas - Por Cód. Barras": a new issue whose materials are named by their bar code.

#include "app/movements/issue_entry_form.h"

namespace quendor {

class TForm280 : public TIssueEntryForm {
  Q_OBJECT
public:
  explicit TForm280(QWidget* parent = nullptr);
};

} // namespace quendor
