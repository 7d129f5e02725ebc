/*
 * Gives the TForm960 base the receipt description of kind List and registers the window as modal
 * REL3_RelacaoEntradas.
 */
#include "app/reports/Prog312.h"

#include "app/core/form_registry.h"
#include "app/reports/receipt_period_reports.h"

namespace quendor {

TForm312::TForm312(QWidget* parent) : TForm960(ReceiptPeriodReport(TReceiptReport::List), parent) {
  setObjectName("Form312");
}

QUENDOR_REGISTER_FORM("REL3_RelacaoEntradas", Modal, TForm312);

} // namespace quendor
