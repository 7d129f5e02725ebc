#pragma once

// TForm305, "Entradas no período - por material": the receipts of a period by material, one material or all.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm305 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm305(QWidget* parent = nullptr);
};

} // namespace quendor
