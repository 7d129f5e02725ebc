#pragma once

// Filling one of the data module's scratch queries: closed, its text cleared and the statement added
// one line at a time, so every change of the text rescans it for its :p00 markers. Values go in as
// parameters afterwards, by position.

#include "engine/components/query.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace quendor {

void FillQuery(qorvan::TQORVANQuery& query, std::initializer_list<std::string> lines);
// The same with lines kept in a table of statements.
void FillQuery(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines);

// The parameter at `position` (0 is the first marker of the text).
qorvan::TQORVANParam& Param(qorvan::TQORVANQuery& query, int position);

} // namespace quendor
