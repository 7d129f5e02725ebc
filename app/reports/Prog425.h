#pragma once

// TForm425, "Relação de Materiais - Simplificado": one line per live, active material with its bar code and
// unit, by the order chosen, grouped or not. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm425 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm425(QWidget* parent = nullptr);
};

} // namespace quendor
