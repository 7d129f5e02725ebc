#pragma once

// The server procedures this program offers its clients: functions registered by name, never a
// command. A client may call one only when the configuration lists the procedure and allows it to
// the user.

#include "engine/server/procedure_handlers.h"

namespace qorvan {

void RegisterServerProcedures(TServerProcedureHandlers& procedures);

} // namespace qorvan
