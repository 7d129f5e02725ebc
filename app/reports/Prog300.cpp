/*
 * Hands the by-date receipt description to the TForm960 base and registers the window as modal
 * REL3_EntradasPeriodoData.
 */
#include "app/reports/Prog300.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm300::TForm300(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::ByDate), parent) {
  setObjectName("Form300");
}

QUENDOR_REGISTER_FORM("REL3_EntradasPeriodoData", Modal, TForm300);

} // namespace quendor
