/*
 * Configures the TForm960 base with the by-cost-centre issue description and registers the window
 * as modal REL4_SaidaCC.
 */
#include "app/reports/Prog355.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm355::TForm355(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByCostCentre), parent) {
  setObjectName("Form355");
}

QUENDOR_REGISTER_FORM("REL4_SaidaCC", Modal, TForm355);

} // namespace quendor
