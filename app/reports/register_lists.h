#pragma once

// The pieces the register lists share: the one-column list of a simple register (cost centres, groups,
// employees) and the supplier lists' choice of active, deactivated or all suppliers with its statement.

#include "app/reports/report_description.h"

#include <string>

namespace quendor {

struct TSimpleListSpec {
  QString Caption;        // the window's and the printed title
  QString Note;           // what the criteria area says the report prints
  std::string Table;      // e.g. "T07_CC"
  std::string Prefix;     // the table's column prefix, e.g. "T07"
  std::string NameColumn; // the column listed and ordered by, e.g. "T07_CentroCusto"
  QString Heading;        // over the column
  QString NotFound;
  std::string ExportTitle;
};

// Every live, active row of the register, by name: the heading over dashes 50 mm from the left, one
// name a line and "Total ...:" with the count; the spreadsheet gets the name column.
TReportDescription SimpleRegisterList(const TSimpleListSpec& spec);

// The summary "Total ...:" with the count of rows, starting `left` millimetres from the margin.
TBandSpec CountSummary(double left);

// RadioGroup2 " Imprimir Somente ": "Os Ativos" (the default), "Os Desativados", "Todos".
TCriterion SupplierStatusCriterion();
// Every live supplier of the chosen status, by name.
std::vector<TSqlLine> SupplierStatement();

} // namespace quendor
