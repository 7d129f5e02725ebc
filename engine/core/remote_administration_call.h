#pragma once

// One administration request of a remote session: nothing on a local session; else the request in
// the session's standard order, `pack` writing the body and `read` reading the reply values.

#include "engine/core/data_session.h"
#include "engine/core/remote_requests.h"

namespace qorvan {

template <typename Pack, typename Read>
void CallRemoteAdministration(TDataSession& session, uint16_t code, bool readOnly, Pack&& pack, Read&& read) {
  if (!session.IsRemote())
    return;
  TRemoteRequest request(session.Remote(), code);
  pack(request.Body());
  read(request.Run(readOnly));
}

inline void NoValues(TFrameBuilder&) {
}
inline void NoReply(TFrameReader&) {
}

} // namespace qorvan
