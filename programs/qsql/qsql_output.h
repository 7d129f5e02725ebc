#pragma once

// What qsql prints: a result cursor as tab-separated rows (column names first, \N for NULL, values in
// the engine's literal forms, text as UTF-8), and error and plan texts.

#include <ostream>
#include <string>

namespace qorvan {

class TDataCursor;

// The column names, then every visible row of the cursor from its first one. A tab, line break or
// backslash inside a value is written as \t, \n, \r or \\ so that every row stays one line.
void PrintResultRows(TDataCursor& cursor, std::ostream& out);

// A plan's text with its CR LF line ends made LF.
std::string PlanAsLines(const std::string& plan);

} // namespace qorvan
