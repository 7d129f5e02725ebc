#pragma once

// TForm650, "Empréstimos no período - por grupo": the loans of a period by group and material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm650 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm650(QWidget* parent = nullptr);
};

} // namespace quendor
