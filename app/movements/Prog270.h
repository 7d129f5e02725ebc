#pragma once

// TForm270, "Inclusão de Saídas - Por Número": a new issue whose materials are named by number.

#include "app/movements/issue_entry_form.h"

namespace quendor {

class TForm270 : public TIssueEntryForm {
  Q_OBJECT
public:
  explicit TForm270(QWidget* parent = nullptr);
};

} // namespace quendor
