/*
 * Sets up the TForm960 base with the by-material issue description and registers the window as
 * modal REL4_SaidaPeriodoMaterial.
 */
#include "app/reports/Prog345.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm345::TForm345(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByMaterial), parent) {
  setObjectName("Form345");
}

QUENDOR_REGISTER_FORM("REL4_SaidaPeriodoMaterial", Modal, TForm345);

} // namespace quendor
