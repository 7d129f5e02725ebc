/*
 * Passes the by-group receipt description to the TForm960 base and registers the window as modal
 * REL3_EntradasGrupo.
 */
#include "app/reports/Prog310.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm310::TForm310(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::ByGroup), parent) {
  setObjectName("Form310");
}

QUENDOR_REGISTER_FORM("REL3_EntradasGrupo", Modal, TForm310);

} // namespace quendor
