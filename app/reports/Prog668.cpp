/*
 * Gives TForm960 the Summary loan description, so validation, preview and printing run through the
 * template's own handlers.
 */
#include "app/reports/Prog668.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm668::TForm668(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::Summary), parent) {
  setObjectName("Form668");
}

QUENDOR_REGISTER_FORM("REL6_ResumoEmprestimos", Modal, TForm668);

} // namespace quendor
