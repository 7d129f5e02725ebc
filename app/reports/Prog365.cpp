/*
 * Hands the by-document issue description to the TForm960 base and registers the window as modal
 * REL4_SaidaDocumentoSaida.
 */
#include "app/reports/Prog365.h"

#include "app/core/form_registry.h"
#include "app/reports/issue_period_reports.h"

namespace quendor {

TForm365::TForm365(QWidget* parent) : TForm960(IssuePeriodReport(TIssueReport::ByDocument), parent) {
  setObjectName("Form365");
}

QUENDOR_REGISTER_FORM("REL4_SaidaDocumentoSaida", Modal, TForm365);

} // namespace quendor
