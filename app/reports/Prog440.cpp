/*
 * Describes a three-column supplier list for TForm960, taking its status criterion, statement and
 * closing count from the shared register helpers.
 */
#include "app/reports/Prog440.h"

#include "app/core/form_registry.h"
#include "app/reports/register_lists.h"

namespace quendor {

namespace {

TReportDescription SuppliersSummary() {
  const TColumns columns({{"Nome do Fornecedor", 40}, {"Telefone 1", 18}, {"Email", 36}});
  TReportDescription report;
  report.Caption = "Relação dos Fornecedores (Resumido)";
  report.Title = "Relação dos fornecedores (resumido)";
  // The criterion and the statement below come from the same set of helpers and are used as a
  // pair.
  report.Criteria = {SupplierStatusCriterion()};
  report.Statement = SupplierStatement();
  report.NotFound = "Fornecedores não encontrados.";

  TLayoutSpec& layout = report.Layout;
  // There is no group band here, so the column headings go into the page heading.
  layout.PageHeading = {columns.Heading(15.5), columns.Dashes(19.5)};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T08_Fornecedor"), columns.Field(1, "T08_TELEFONE1"),
                            columns.Field(2, "T08_INTERNET")};
  // The assignment replaces the whole summary band, so the rule can only be added after it; it
  // goes in front of the count's elements.
  layout.Summary = CountSummary(0);
  layout.Summary.Elements.insert(layout.Summary.Elements.begin(), RuleAt(0.5));

  report.OffersExport = true;
  // The status is exported although it is not printed. T08_INTERNET is the column shown as the
  // e-mail, here as in the list.
  report.ExportColumns = {{"T08_Fornecedor", "FORNECEDOR"},
                          {"T08_TELEFONE1", "TELEFONE1"},
                          {"T08_INTERNET", "EMAIL"},
                          {"T08_Desativado", "DESATIVADO"}};
  return report;
}

} // namespace

TForm440::TForm440(QWidget* parent) : TForm960(SuppliersSummary(), parent) {
  setObjectName("Form440");
}

QUENDOR_REGISTER_FORM("REL_FornecedoresResumida", Modal, TForm440);

} // namespace quendor
