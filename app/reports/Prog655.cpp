/*
 * Turns the ByEmployee loan description into a modal window, named only after the base constructor
 * has set Form960.
 */
#include "app/reports/Prog655.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm655::TForm655(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::ByEmployee), parent) {
  setObjectName("Form655");
}

QUENDOR_REGISTER_FORM("REL6_EmprestPeriodoFuncionario", Modal, TForm655);

} // namespace quendor
