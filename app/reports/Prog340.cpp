/*
 * Passes the by-date issue description to the TForm960 base and registers the window as modal
 * REL4_SaidaPeriodoData.
 */
#include "app/reports/Prog340.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm340::TForm340(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByDate), parent) {
  setObjectName("Form340");
}

QUENDOR_REGISTER_FORM("REL4_SaidaPeriodoData", Modal, TForm340);

} // namespace quendor
