#pragma once

// The standard shape of a report window as one declarative description: the window's caption, the
// criteria, the statement (lines and the criteria they bind), the "not found" message, the layout with
// its quantity and value elements, the title, the spreadsheet columns, and hooks for what a report does
// beyond the shape (a check of its own, rows added after the query, run-time captions). TForm960 turns
// a description into a working window; every report and printed note is a description.

#include "app/reports/report_criteria.h"
#include "app/reports/report_layout.h"
#include "app/reports/report_statement.h"
#include "platform/report/spreadsheet_export.h"

#include <QString>
#include <functional>
#include <vector>

namespace quendor {

class TForm960;

struct TReportHooks {
  // After the template's activation and the criteria defaults, every time the window is activated.
  std::function<void(TForm960&)> Activate;
  // Before the statement runs, after the period check: false stops (the hook has told the user why).
  std::function<bool(TForm960&)> Check;
  // The statement's rows are in ClientDS1, before the "not found" check (under the wait cursor): a
  // report may work them over or filter some out here. False stops (the hook has told the user why).
  std::function<bool(TForm960&)> Opened;
  // Rows were found and are in ClientDS1; before the display formats (a report may add rows here).
  std::function<void(TForm960&)> RowsLoaded;
  // Before each page header, after the title was set.
  std::function<void(TForm960&)> Header;
  // Before each detail band, after the observation lines were shown or hidden.
  std::function<void(TForm960&)> Detail;
  // The printed title, in place of Title (and the period).
  std::function<QString(TForm960&)> Title;
};

struct TReportDescription {
  QString Caption; // the window's
  QString Title;   // the printed one
  // The title goes on with the text of frData1, " a " and the text of frData2.
  bool TitleWithPeriod = false;
  std::vector<TCriterion> Criteria;
  // The control focused when the window opens; empty: BotaoVisualiza.
  QString FirstFocus;
  std::vector<TSqlLine> Statement;
  QString NotFound;
  // Messages in place of NotFound: the first whose criterion is given (a document's number) is shown.
  struct TNotFoundWhen {
    QString Criterion;
    QString Text;
  };
  std::vector<TNotFoundWhen> NotFoundWhen;
  // The control focused after the "not found" message.
  QString NotFoundFocus = "BotaoVisualiza";
  TLayoutSpec Layout;
  // BotaoExcel is shown; the export writes these columns (none: every field of the result).
  bool OffersExport = false;
  std::vector<platform::TExportColumn> ExportColumns;
  TReportHooks Hooks;
};

// Raises std::logic_error when the description names a criterion it does not declare, or of the wrong
// kind (a period title without a period, observations without the check box CheckBox1, a group shown
// with something that is no check box, a chosen line of something that is no list of choices).
void CheckDescription(const TReportDescription& description);

// The "not found" message of the report as its criteria stand.
QString NotFoundText(const TReportDescription& description, const TReportCriteria& criteria);

// The printed title without hooks: the title, and the period when the description asks for it.
QString StandardTitle(const TReportDescription& description, const TReportCriteria& criteria);

} // namespace quendor
