#pragma once

// What qsql prints: a result cursor as tab-separated rows (column names first, \N for NULL, values in
// the engine's literal forms, text as UTF-8), and error and plan texts.

#include <ostream>
#include <string>

namespace qorvan {

class TDataCursor;
class EQORVANEngineError;

// The column names, then every visible row of the cursor from its first one. A tab, line break or
// backslash inside a value is written as \t, \n, \r or \\ so that every row stays one line.
void PrintResultRows(TDataCursor& cursor, std::ostream& out);

// An engine error as qsql shows it: "ERR code text", the text without its "QORVAN Engine Error # n "
// prefix, in UTF-8.
std::string ErrorLine(const EQORVANEngineError& error);

// A plan's text with its CR LF line ends made LF.
std::string PlanAsLines(const std::string& plan);

} // namespace qorvan
