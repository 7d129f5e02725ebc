#pragma once

// TForm360, "Saídas no período - por funcionário": the issues of a period by employee and material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm360 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm360(QWidget* parent = nullptr);
};

} // namespace quendor
