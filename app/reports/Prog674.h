#pragma once

// TForm674, "Empréstimos no período - Kit´s de materiais": the kits lent in a period.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm674 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm674(QWidget* parent = nullptr);
};

} // namespace quendor
