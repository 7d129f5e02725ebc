// The table of the administration requests, built once from the families of handlers.

#include "engine/server/admin_requests.h"

namespace qorvan {

TAdminRequestHandler FindAdminRequestHandler(uint16_t code) {
  static const TAdminRequestTable table = [] {
    TAdminRequestTable all;
    admin_request::AddUserRequests(all);
    admin_request::AddGrantRequests(all);
    admin_request::AddEventRequests(all);
    admin_request::AddSettingRequests(all);
    admin_request::AddStateRequests(all);
    admin_request::AddSessionRequests(all);
    return all;
  }();
  auto found = table.find(code);
  return found == table.end() ? nullptr : found->second;
}

} // namespace qorvan
