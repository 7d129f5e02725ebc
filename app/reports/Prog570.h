#pragma once

// TForm570, "Custo Total do Estoque - Mod. 1": one line per group of the live, active materials with a
// stock above zero: how many, their stock and its value at the average or at the last cost, as chosen.
// UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm570 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm570(QWidget* parent = nullptr);
};

} // namespace quendor
