#pragma once

// TForm585, "Registro de Inventário": the stock of every material at the end of a day, optionally of one
// material and optionally by group. See inventory_registers.h. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm585 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm585(QWidget* parent = nullptr);
};

} // namespace quendor
