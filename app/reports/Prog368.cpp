/*
 * Passes the summary issue description to the TForm960 base and registers the window as modal
 * REL4_ResumoSaidas.
 */
#include "app/reports/Prog368.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm368::TForm368(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::Summary), parent) {
  setObjectName("Form368");
}

QUENDOR_REGISTER_FORM("REL4_ResumoSaidas", Modal, TForm368);

} // namespace quendor
