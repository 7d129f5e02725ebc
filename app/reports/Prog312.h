#pragma once

// TForm312, "Relação das Entradas": the receipts of a period document by document.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm312 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm312(QWidget* parent = nullptr);
};

} // namespace quendor
