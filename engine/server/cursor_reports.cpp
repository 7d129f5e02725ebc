/*
 * Connects a cursor's progress, log and data-loss callbacks to the session it works for. Each
 * function either clears its callback or installs a lambda that keeps only the session's address,
 * so the session must outlive the callback. The lambda asks the session for its connection each
 * time it fires, and the shared pointer it gets keeps that connection alive until the call is
 * over.
 */
#include "engine/server/cursor_reports.h"

#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"
#include "engine/tables/data_cursor.h"

#include <memory>
#include <string>

namespace qorvan::data_requests {

void ReportProgress(TServerSession& session, TDataCursor& cursor, bool asked) {
  if (!asked) {
    cursor.SetProgressCallback(nullptr, {});
    return;
  }
  // With no connection the percentage is dropped and the operation runs on, unlike in AskDataLost,
  // where an answer is needed.
  cursor.SetProgressCallback(nullptr, [owner = &session](TClientData*, uint16_t percent) {
    if (std::shared_ptr<TBaseThread> serving = owner->Connection())
      serving->ReportProgress(percent);
  });
}

void ReportSteppedProgress(TServerSession& session, TDataCursor& cursor, bool asked) {
  if (!asked) {
    cursor.SetSteppedProgressCallback(nullptr, {});
    return;
  }
  cursor.SetSteppedProgressCallback(
      nullptr, [owner = &session](TClientData*, const std::string& step, uint16_t percent) {
        if (std::shared_ptr<TBaseThread> serving = owner->Connection())
          serving->ReportSteppedProgress(step, percent);
      });
}

void ReportLog(TServerSession& session, TDataCursor& cursor, bool asked) {
  if (!asked) {
    cursor.SetLogCallback(nullptr, {});
    return;
  }
  cursor.SetLogCallback(nullptr, [owner = &session](TClientData*, const std::string& text) {
    if (std::shared_ptr<TBaseThread> serving = owner->Connection())
      serving->ReportLog(text);
  });
}

void AskDataLost(TServerSession& session, TDataCursor& cursor, bool asked) {
  if (!asked) {
    cursor.SetDataLostCallback(nullptr, {});
    return;
  }
  cursor.SetDataLostCallback(nullptr,
                             [owner = &session](TClientData*, uint8_t cause, const std::string& context,
                                                bool& continueWork, bool& stopAsking) {
                               // The answer comes back through the two references. Without a
                               // connection only `continueWork` is set, and `stopAsking` keeps the
                               // value the cursor passed in.
                               if (std::shared_ptr<TBaseThread> serving = owner->Connection())
                                 serving->AskDataLost(cause, context, continueWork, stopAsking);
                               else
                                 continueWork = false;
                             });
}

} // namespace qorvan::data_requests
