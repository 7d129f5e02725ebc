#pragma once

// TForm655, "Empréstimos no período - por funcionário": the loans of a period by employee.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm655 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm655(QWidget* parent = nullptr);
};

} // namespace quendor
