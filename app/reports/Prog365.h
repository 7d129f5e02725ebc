#pragma once

// TForm365, "Saídas no período - por doc. de saída": the issues of a period by note number.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm365 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm365(QWidget* parent = nullptr);
};

} // namespace quendor
