#pragma once

// TForm374, "Saídas no período - Kit´s de materiais": the kits issued in a period, one line per issue and
// kit.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm374 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm374(QWidget* parent = nullptr);
};

} // namespace quendor
