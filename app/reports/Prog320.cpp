/*
 * Configures the TForm960 base with the by-supplier receipt description and registers the window
 * as modal REL3_EntradasFornecedor.
 */
#include "app/reports/Prog320.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm320::TForm320(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::BySupplier), parent) {
  setObjectName("Form320");
}

QUENDOR_REGISTER_FORM("REL3_EntradasFornecedor", Modal, TForm320);

} // namespace quendor
