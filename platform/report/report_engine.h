#pragma once

// Generation of a band report into a display list, in two passes: the first lays every page out to
// count them, the second writes the pages, so "Página N de M" is right on every page. Handlers
// (BeforePrint) run in both passes.
//
// Layout: every page starts with the page header band and ends with the page footer band at the
// bottom margin; the title band follows the header of the first page; per row the group headers of
// the groups that begin, the detail band, and after the last row of a group its footer (drawn with
// that row's values); the summary band after the last row. A band that does not fit on what is left
// of the page (or column) goes to the next column or page; one taller than an empty page is drawn
// there anyway. Sums and counts take each row as its detail is reached and restart with their group.
//
// Raises std::invalid_argument for a report without a pipeline, and what the pipeline, the handlers
// and the bar codes raise.

#include "platform/report/display_list.h"
#include "platform/report/report_definition.h"

namespace platform {

TDisplayList GenerateReport(TReport& report);

} // namespace platform
