/*
 * Checks that a report description is consistent and derives its "not found" message and printed
 * title. CheckDescription matches names by the same AnswersTo rule as TReportCriteria, so a
 * misspelt name can raise std::logic_error without any control being built. The two text functions
 * read the live criteria and count on names that would pass that check.
 */
#include "app/reports/report_description.h"

#include <stdexcept>

namespace quendor {

namespace {

const TCriterion* FindCriterion(const TReportDescription& description, const QString& name) {
  for (const TCriterion& criterion : description.Criteria)
    if (criterion.AnswersTo(name))
      return &criterion;
  return nullptr;
}

// `kindFits` decides which kinds are acceptable, and `what` words the error. A missing name and a
// wrong kind give the same message.
void Require(const TReportDescription& description, const QString& name, bool (*kindFits)(TCriterionKind),
             const char* what) {
  const TCriterion* criterion = FindCriterion(description, name);
  if (criterion == nullptr || !kindFits(criterion->Kind))
    throw std::logic_error("the report '" + description.Caption.toStdString() + "' has no " + what + " '" +
                           name.toStdString() + "'");
}

// Must agree with Given and Value in TReportCriteria, which raise for exactly these two kinds.
bool AnyGiven(TCriterionKind kind) {
  return kind != TCriterionKind::Choice && kind != TCriterionKind::Note;
}
bool IsPeriod(TCriterionKind kind) {
  return kind == TCriterionKind::Period;
}
bool IsCheckBox(TCriterionKind kind) {
  return kind == TCriterionKind::CheckBox;
}
bool IsChoice(TCriterionKind kind) {
  return kind == TCriterionKind::Choice;
}

} // namespace

void CheckDescription(const TReportDescription& description) {
  if (description.TitleWithPeriod)
    Require(description, "frData1", IsPeriod, "period");
  if (!description.Layout.Observations.Field1.empty())
    Require(description, "CheckBox1", IsCheckBox, "check box");
  for (const TGroupSpec& group : description.Layout.Groups)
    if (!group.ShownWith.isEmpty())
      Require(description, group.ShownWith, IsCheckBox, "check box");
  for (const TSqlLine& line : description.Statement) {
    // An empty When or ChoiceOf means the line does not use that feature, so there is no name to
    // check.
    if (!line.When.isEmpty())
      Require(description, line.When, AnyGiven, "criterion");
    if (!line.ChoiceOf.isEmpty())
      Require(description, line.ChoiceOf, IsChoice, "list of choices");
    for (const auto& bind : line.Binds)
      Require(description, bind.second, AnyGiven, "criterion");
  }
  for (const TReportDescription::TNotFoundWhen& message : description.NotFoundWhen)
    Require(description, message.Criterion, AnyGiven, "criterion");
}

QString NotFoundText(const TReportDescription& description, const TReportCriteria& criteria) {
  // Order matters: when several criteria are given, the message declared first is shown.
  for (const TReportDescription::TNotFoundWhen& message : description.NotFoundWhen)
    if (criteria.Given(message.Criterion))
      return message.Text;
  return description.NotFound;
}

QString StandardTitle(const TReportDescription& description, const TReportCriteria& criteria) {
  if (!description.TitleWithPeriod)
    return description.Title;
  // No blank is added between the title and the first date, so Title has to end with one itself.
  return description.Title + criteria.DateText("frData1") + " a " + criteria.DateText("frData2");
}

} // namespace quendor
