#pragma once

// TForm330, "Resumo das Entradas": the receipts of a period summed per material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm330 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm330(QWidget* parent = nullptr);
};

} // namespace quendor
