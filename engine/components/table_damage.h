#pragma once

// Telling a damaged table from one that cannot be reached: callers above the engine (the file
// reorganisation) see engine failures only as exceptions, yet must not call a damaged file "in use".

#include <exception>

namespace qorvan {

// True when `error` is the engine's report of a table file whose bytes it cannot take as a table (a
// header, record, BLOB or index page that is not what it must be, a file too short for its header or
// signed by another engine); false for every other failure, a file another program holds included.
bool IsDamagedTableError(const std::exception& error);

} // namespace qorvan
