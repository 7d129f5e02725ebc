#pragma once

// TForm588, "Registro de Inventário por Local": the stock of every material at the end of a day by
// location, optionally of one location. See inventory_registers.h. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm588 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm588(QWidget* parent = nullptr);
};

} // namespace quendor
