/*
 * Gives the TForm960 base the by-group issue description and registers the window as modal
 * REL4_SaidasGrupo.
 */
#include "app/reports/Prog350.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm350::TForm350(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByGroup), parent) {
  setObjectName("Form350");
}

QUENDOR_REGISTER_FORM("REL4_SaidasGrupo", Modal, TForm350);

} // namespace quendor
