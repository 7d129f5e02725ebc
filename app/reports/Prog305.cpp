/*
 * Sets up the TForm960 base with the by-material receipt description and registers the window as
 * modal REL3_EntradasPeriodoMaterial.
 */
#include "app/reports/Prog305.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm305::TForm305(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::ByMaterial), parent) {
  setObjectName("Form305");
}

QUENDOR_REGISTER_FORM("REL3_EntradasPeriodoMaterial", Modal, TForm305);

} // namespace quendor
