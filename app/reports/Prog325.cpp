/*
 * Supplies the by-document receipt description to the TForm960 base and registers the window as
 * modal REL3_EntradasDocumentoEntrada.
 */
#include "app/reports/Prog325.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm325::TForm325(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::ByDocument), parent) {
  setObjectName("Form325");
}

QUENDOR_REGISTER_FORM("REL3_EntradasDocumentoEntrada", Modal, TForm325);

} // namespace quendor
