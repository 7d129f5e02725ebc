#pragma once

// TForm420, "Materiais com Estoque Mínimo": the live, active materials whose stock is below a minimum above
// zero, by group and name, with the quantity to order to reach the ideal stock. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm420 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm420(QWidget* parent = nullptr);
};

} // namespace quendor
