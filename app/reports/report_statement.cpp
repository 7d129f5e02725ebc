/*
 * Assembles a report's SQL from its declared lines and the given criteria. Line, LineIf,
 * LineUnless and ChosenLine only describe lines; FillStatement decides through Applies which ones
 * enter the query, then hands their criterion values to SetParam as typed parameters.
 */
#include "app/reports/report_statement.h"

namespace quendor {

namespace {

bool Applies(const TSqlLine& line, const TReportCriteria& criteria) {
  // Comparing with WhenGiven serves both senses: a LineUnless line has false there and applies
  // when Given is false.
  return line.When.isEmpty() || criteria.Given(line.When) == line.WhenGiven;
}

void SetParam(qorvan::TQORVANParam& param, const TCriterionValue& value) {
  switch (value.Kind) {
  case TCriterionValue::TKind::Date:
    param.SetAsDate(value.Date);
    break;
  case TCriterionValue::TKind::Integer:
    param.SetAsInteger(value.Integer);
    break;
  case TCriterionValue::TKind::Text:
    param.SetAsString(value.Text);
    break;
  case TCriterionValue::TKind::Boolean:
    param.SetAsBoolean(value.Boolean);
    break;
  }
}

} // namespace

TSqlLine Line(std::string text) {
  TSqlLine line;
  line.Text = std::move(text);
  return line;
}

TSqlLine LineIf(const QString& criterion, std::string text) {
  TSqlLine line = Line(std::move(text));
  line.When = criterion;
  return line;
}

TSqlLine LineUnless(const QString& criterion, std::string text) {
  TSqlLine line = LineIf(criterion, std::move(text));
  line.WhenGiven = false;
  return line;
}

TSqlLine ChosenLine(const QString& criterion) {
  TSqlLine line;
  line.ChoiceOf = criterion;
  return line;
}

void FillStatement(qorvan::TQORVANQuery& query, const std::vector<TSqlLine>& lines,
                   const TReportCriteria& criteria) {
  query.Close();
  query.SQL().Clear();
  std::vector<const TSqlLine*> added;
  for (const TSqlLine& line : lines) {
    if (!Applies(line, criteria))
      continue;
    query.SQL().Add(line.ChoiceOf.isEmpty() ? line.Text : criteria.ChoiceLine(line.ChoiceOf));
    added.push_back(&line);
  }
  // Binding waits for the complete text, and skipped lines bind nothing, since ParamByName would
  // raise an error for a parameter absent from the text.
  for (const TSqlLine* line : added)
    for (const auto& [parameter, criterion] : line->Binds)
      SetParam(query.ParamByName(parameter), criteria.Value(criterion));
}

} // namespace quendor
