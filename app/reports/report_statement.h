#pragma once

// The statement of a report, as its description declares it: lines of the program's own text, each
// added always, only when a criterion is given (or only when it is not), or taken from the chosen item
// of a closed list (the order of the rows); and the parameters each added line binds to criteria. The
// values of the criteria reach the statement only as bound parameters, never as text.

#include "app/reports/report_criteria.h"
#include "engine/components/query.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace quendor {

struct TSqlLine {
  std::string Text;
  // Empty: the line is always added. Otherwise it is added only when this criterion is given (or,
  // with WhenGiven false, only when it is not: an unticked check box).
  QString When;
  bool WhenGiven = true;
  // Not empty: the line is the chosen item's text of this list of choices (Text is not used).
  QString ChoiceOf;
  // Parameter name (as written after the colon) and the criterion whose value it takes. A name
  // written several times in the statement takes the one value in every place.
  std::vector<std::pair<std::string, QString>> Binds;

  TSqlLine& Bind(const std::string& parameter, const QString& criterion) {
    Binds.emplace_back(parameter, criterion);
    return *this;
  }
};

TSqlLine Line(std::string text);
// Added only when `criterion` is given.
TSqlLine LineIf(const QString& criterion, std::string text);
// Added only when `criterion` is not given.
TSqlLine LineUnless(const QString& criterion, std::string text);
// The chosen item's text of the list `criterion`.
TSqlLine ChosenLine(const QString& criterion);

// Closes `query`, clears its text, adds the lines that apply one at a time and sets the parameters
// of the lines added. Raises the engine's error for a parameter the text does not have.
void FillStatement(qorvan::TQORVANQuery& query, const std::vector<TSqlLine>& lines,
                   const TReportCriteria& criteria);

} // namespace quendor
