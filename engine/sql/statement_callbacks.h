#pragma once

// The callbacks a statement reports through while it runs long table operations: progress, progress
// that may ask to abort, stepped progress, a question before data would be lost, and log lines. Each
// is installed with the client data it receives first. The stepped-progress and log types are the
// directory's own.

#include "engine/core/data_directory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qorvan {

using pProgressCallback = std::function<void(TClientData* clientData, uint16_t percentDone)>;
using pAbortProgressCallback =
    std::function<void(TClientData* clientData, uint16_t percentDone, bool& abort)>;
using pDataLostCallback =
    std::function<void(TClientData* clientData, uint8_t cause, const std::string& contextInfo,
                       bool& continueChange, bool& stopAsking)>;

class TDataQuery;

// What a cursor that a query drives (a result table, a table being altered, repaired, imported or
// copied) reports through: each forwards, arguments unchanged, to the matching report of the query's
// statement, which calls the caller's callback when one is set. The client data the cursor passes is
// not needed: the query is bound in.
pProgressCallback CursorProgressCallback(TDataQuery& query);
pSteppedProgressCallback CursorSteppedProgressCallback(TDataQuery& query);
pDataLostCallback CursorDataLostCallback(TDataQuery& query);
pLogCallback CursorLogCallback(TDataQuery& query);

} // namespace qorvan
