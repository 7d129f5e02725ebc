#pragma once

// TForm575, "Custo Total do Estoque - Mod. 2": the live, active materials with a stock above zero, one
// line each by group, valued at the average cost, in the order chosen; the first column is the number,
// the maker's number or the bar code, as the order is. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm575 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm575(QWidget* parent = nullptr);
};

} // namespace quendor
