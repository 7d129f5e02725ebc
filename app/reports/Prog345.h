#pragma once

// TForm345, "Saídas no período - por material": the issues of a period by material, one material or all.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm345 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm345(QWidget* parent = nullptr);
};

} // namespace quendor
