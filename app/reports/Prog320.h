#pragma once

// TForm320, "Entradas no período - por fornecedor": the receipts of a period by supplier and material.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm320 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm320(QWidget* parent = nullptr);
};

} // namespace quendor
