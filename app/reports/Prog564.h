#pragma once

// TForm564, "Mov. do Material por Grupo": the movements of a period by group and material, optionally
// of one group or one material, with signed value totals (receipts minus issues) per group and
// overall. UI thread only.

#include "app/reports/Prog960.h"

namespace quendor {

class TForm564 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm564(QWidget* parent = nullptr);
};

} // namespace quendor
