#pragma once

// TForm427, "Relação de Materiais - Simplificado 2": one line per live, active material with its manufacturer
// number, by the order chosen, grouped or not. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm427 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm427(QWidget* parent = nullptr);
};

} // namespace quendor
