#pragma once

// TForm400, "Relação de Materiais": four lines per live, active material with every descriptive and stock
// column, by group and then name or number. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm400 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm400(QWidget* parent = nullptr);
};

} // namespace quendor
