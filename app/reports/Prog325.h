#pragma once

// TForm325, "Entradas no período - por doc. de entrada": the receipts of a period by note number.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm325 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm325(QWidget* parent = nullptr);
};

} // namespace quendor
