// What a query answers a data-set provider: the table its SELECT reads, the order its ORDER BY gives,
// its parameters, and a new command text.

#include "engine/components/query.h"

#include "platform/data/params.h"
#include "platform/data/sql_text.h"

namespace qorvan {

std::string TQORVANQuery::PSGetTableName() {
  return platform::GetTableNameFromSQL(FSQL.Text());
}

void TQORVANQuery::PSSetCommandText(const std::string& text) {
  if (!text.empty())
    FSQL.SetText(text);
}

std::unique_ptr<platform::TIndexDef> TQORVANQuery::PSGetDefaultOrder() {
  if (std::unique_ptr<platform::TIndexDef> order = TQORVANCursorDataSet::PSGetDefaultOrder())
    return order;
  std::vector<std::string> columns;
  for (int i = 0; i < FieldDefs().Count(); ++i)
    columns.push_back(FieldDefs()[i].Name);
  return platform::GetIndexForOrderBy(FSQL.Text(), columns);
}

platform::TParams* TQORVANQuery::PSGetParams() {
  FParams.AssignTo(FPSParams);
  return &FPSParams;
}

void TQORVANQuery::PSSetParams(const platform::TParams& params) {
  if (params.Count() > 0)
    FParams.AssignValues(params);
  Close();
}

} // namespace qorvan
