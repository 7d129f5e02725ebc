/*
 * Sets up the TForm960 base with the kits issue description and registers the window as modal
 * REL4_SaidaPeriodoKit.
 */
#include "app/reports/Prog374.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm374::TForm374(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::Kits), parent) {
  setObjectName("Form374");
}

QUENDOR_REGISTER_FORM("REL4_SaidaPeriodoKit", Modal, TForm374);

} // namespace quendor
