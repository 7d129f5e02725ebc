#pragma once

// TForm668, "Resumo dos Empréstimos": the loans of a period summed per material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm668 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm668(QWidget* parent = nullptr);
};

} // namespace quendor
