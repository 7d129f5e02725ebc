#pragma once

// TForm350, "Saídas no período - por grupo": the issues of a period by group and material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm350 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm350(QWidget* parent = nullptr);
};

} // namespace quendor
