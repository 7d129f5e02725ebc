#pragma once

// The administration listener's requests after the login: the configuration (users, databases,
// procedures, their user-name patterns, scheduled events, server settings) and the server's state, log
// and sessions. A handler reads its request's values in order, acts, and packs its reply after result
// 0; a failed check raises the engine error, which the dispatcher turns into the error reply. Handlers
// run on the connection's thread with its administration session locked.
//
// Every change of the configuration is written to the configuration file before the reply (the
// configuration writes it itself); a write that fails is the error reply, not success.

#include "engine/core/remote_frame.h"
#include "engine/core/remote_text_lists.h"

#include <cstdint>
#include <map>

namespace qorvan {

class TAdminThread;
class TAdminSession;

using TAdminRequestHandler = void (*)(TAdminThread& connection, TAdminSession& session);
using TAdminRequestTable = std::map<uint16_t, TAdminRequestHandler>;

// The handler of an administration request code; null for a code the listener does not serve.
TAdminRequestHandler FindAdminRequestHandler(uint16_t code);

// Installs the main listener's request 840 (a user's own password).
void RegisterUserPasswordRequest();

namespace admin_request {
// Each adds the handlers of one family to the table.
void AddUserRequests(TAdminRequestTable& table);
void AddGrantRequests(TAdminRequestTable& table);
void AddEventRequests(TAdminRequestTable& table);
void AddSettingRequests(TAdminRequestTable& table);
void AddStateRequests(TAdminRequestTable& table);
void AddSessionRequests(TAdminRequestTable& table);

} // namespace admin_request

} // namespace qorvan
