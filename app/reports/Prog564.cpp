/*
 * Opens the shared movement report in its by-group form; the description and the template window
 * do the work.
 */
#include "app/reports/Prog564.h"

#include "app/core/form_registry.h"
#include "app/reports/movement_reports.h"

namespace quendor {

TForm564::TForm564(QWidget* parent) : TForm960(MovementReport(TMovementReportKind::ByGroup), parent) {
  setObjectName("Form564");
}

QUENDOR_REGISTER_FORM("REL5_MovimentacaoGrupo", Modal, TForm564);

} // namespace quendor
