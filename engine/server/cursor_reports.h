#pragma once

// The reports and questions of a session cursor's long operations, sent to whichever connection
// serves the session when they happen (a client that reconnects mid-operation gets the rest): each is
// installed when the request asks for it and removed when it does not, so no earlier request's
// callback is left on the cursor.

namespace qorvan {

class TDataCursor;
class TServerSession;

namespace data_requests {

void ReportProgress(TServerSession& session, TDataCursor& cursor, bool asked);        // callback 2
void ReportSteppedProgress(TServerSession& session, TDataCursor& cursor, bool asked); // callback 4
void ReportLog(TServerSession& session, TDataCursor& cursor, bool asked);             // callback 5
// Callback 6; with no connection to ask, the work does not go on.
void AskDataLost(TServerSession& session, TDataCursor& cursor, bool asked);

} // namespace data_requests
} // namespace qorvan
