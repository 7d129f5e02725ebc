#pragma once

// TForm410, "Relação dos Funcionários": every live, active employee by name. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm410 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm410(QWidget* parent = nullptr);
};

} // namespace quendor
