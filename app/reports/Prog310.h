#pragma once

// TForm310, "Entradas no período - por grupo": the receipts of a period by group and material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm310 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm310(QWidget* parent = nullptr);
};

} // namespace quendor
