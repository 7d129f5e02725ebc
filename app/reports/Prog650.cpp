/*
 * Shows loans by group through TForm960; this class overrides no handler, so the ByGroup
 * description sets its behaviour.
 */
#include "app/reports/Prog650.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm650::TForm650(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::ByGroup), parent) {
  setObjectName("Form650");
}

QUENDOR_REGISTER_FORM("REL6_EmprestPeriodoGrupo", Modal, TForm650);

} // namespace quendor
