/*
 * Feeds the Kits loan description to TForm960 and registers the window as modal under
 * REL6_EmprestimoPeriodoKit.
 */
#include "app/reports/Prog674.h"

#include "app/core/form_registry.h"
#include "app/reports/loan_period_reports.h"

namespace quendor {

TForm674::TForm674(QWidget* parent) : TForm960(LoanPeriodReport(TLoanReport::Kits), parent) {
  setObjectName("Form674");
}

QUENDOR_REGISTER_FORM("REL6_EmprestimoPeriodoKit", Modal, TForm674);

} // namespace quendor
