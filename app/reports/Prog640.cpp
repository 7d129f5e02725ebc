/*
 * Hands TForm960 the by-date loan description, from which the base builds the criteria, statement
 * and page layout.
 */
#include "app/reports/Prog640.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm640::TForm640(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::ByDate), parent) {
  setObjectName("Form640");
}

QUENDOR_REGISTER_FORM("REL6_EmprestPeriodoData", Modal, TForm640);

} // namespace quendor
