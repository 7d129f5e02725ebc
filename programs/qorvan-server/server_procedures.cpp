#include "server_procedures.h"

namespace qorvan {

// The stock-control application asks its server for no procedure of its own: the registry stays
// empty, and every configured name is answered as a procedure the server does not have.
void RegisterServerProcedures(TServerProcedureHandlers&) {
}

} // namespace qorvan
