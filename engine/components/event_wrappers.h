#pragma once

// The components engine events hand out for core sessions and directories: the component that owns
// the core object, or else a wrapper component adopting it. A wrapper lives in the core object's
// callback slot, so the core object frees it when it goes; the wrapper never ends the core object.

namespace qorvan {

class TDataSession;
class TDataDirectory;
class TQORVANSession;
class TQORVANDatabase;

// Null only for a null core session.
TQORVANSession* EventSession(TDataSession* session);
// The session's database component for the directory, or a wrapper owned by the directory; null for
// a null directory.
TQORVANDatabase* EventDatabase(TQORVANSession* session, TDataDirectory* directory);

} // namespace qorvan
