/*
 * Hands the summary receipt description to the TForm960 base and registers the window as modal
 * REL3_ResumoEntradas.
 */
#include "app/reports/Prog330.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm330::TForm330(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::Summary), parent) {
  setObjectName("Form330");
}

QUENDOR_REGISTER_FORM("REL3_ResumoEntradas", Modal, TForm330);

} // namespace quendor
