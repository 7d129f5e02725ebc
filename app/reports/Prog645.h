#pragma once

// TForm645, "Empréstimos no período - por material": the loans of a period by material, one material or all.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm645 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm645(QWidget* parent = nullptr);
};

} // namespace quendor
