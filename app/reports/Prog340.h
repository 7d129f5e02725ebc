#pragma once

// TForm340, "Saídas no período - por data": the issues of a period by issue date (issue_period_reports.h).

#include "app/reports/Prog960.h"

namespace quendor {

class TForm340 : public TForm960 {
  Q_OBJECT
public:
  explicit TForm340(QWidget* parent = nullptr);
};

} // namespace quendor
