#pragma once

// TForm355, "Saídas no período - por centro de custo": the issues of a period by cost centre and material, or
// their sums.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm355 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm355(QWidget* parent = nullptr);
};

} // namespace quendor
