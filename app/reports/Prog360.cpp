/*
 * Supplies the by-employee issue description to the TForm960 base and registers the window as
 * modal REL4_SaidaFuncionario.
 */
#include "app/reports/Prog360.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm360::TForm360(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByEmployee), parent) {
  setObjectName("Form360");
}

QUENDOR_REGISTER_FORM("REL4_SaidaFuncionario", Modal, TForm360);

} // namespace quendor
