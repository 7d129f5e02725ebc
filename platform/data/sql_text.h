#pragma once

// What a data-set provider reads from a SELECT's text without an SQL processor: the table it reads
// and the order its ORDER BY gives. Quoted texts, "names", [names] and comments are skipped; only the
// outermost level counts (a sub-select's FROM or ORDER BY does not).

#include "platform/data/field_defs.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The table named after the outermost FROM, without quotes or brackets; empty when there is no FROM
// or it reads more than one table (a comma or a JOIN), since changes could not be resolved to one.
std::string GetTableNameFromSQL(const std::string& sql);

// The outermost ORDER BY as an index definition: its columns (by name, a qualified name by its last
// part, a position by the name in `columnNames`) in Fields, the DESC ones in DescFields. Null without
// an ORDER BY or when an entry is an expression or a position outside the columns.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& sql,
                                              const std::vector<std::string>& columnNames);

} // namespace platform
