#pragma once

// TForm640, "Empréstimos no período - por data": the loans of a period by loan date (loan_period_reports.h).

#include "app/reports/Prog960.h"

namespace quendor {

class TForm640 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm640(QWidget* parent = nullptr);
};

} // namespace quendor
