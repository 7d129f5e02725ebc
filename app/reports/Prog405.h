#pragma once

// TForm405, "Relação dos Centros de Custos": every live, active cost centre by name. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm405 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm405(QWidget* parent = nullptr);
};

} // namespace quendor
