/*
 * Selects the ByMaterial loan description; the base checks it and builds the window before the
 * name Form645 is set.
 */
#include "app/reports/Prog645.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm645::TForm645(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::ByMaterial), parent) {
  setObjectName("Form645");
}

QUENDOR_REGISTER_FORM("REL6_EmprestPeriodoMaterial", Modal, TForm645);

} // namespace quendor
