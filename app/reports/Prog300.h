#pragma once

// TForm300, "Entradas no período - por data": the receipts of a period by receipt date
// (receipt_period_reports.h).

#include "app/reports/Prog960.h"

namespace quendor {

class TForm300 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm300(QWidget* parent = nullptr);
};

} // namespace quendor
