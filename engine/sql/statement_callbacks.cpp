// The adapters through which cursors driven by a query report in its statement's name.

#include "engine/sql/statement_callbacks.h"

#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

namespace qorvan {

// Passes abort on by reference, so what the statement writes there is what the caller of this
// method reads back.
void TDataQuery::DoAbortProgress(uint16_t percentDone, bool& abort) {
  FQueryStatement.DoAbortProgress(percentDone, abort);
}

pProgressCallback CursorProgressCallback(TDataQuery& query) {
  // The lambda holds a reference to the query, so the query must outlive the callback and its
  // copies. The statement is looked up at each report, not when the callback is made.
  return [&query](TClientData*, uint16_t percentDone) { query.QueryStatement().DoProgress(percentDone); };
}

pSteppedProgressCallback CursorSteppedProgressCallback(TDataQuery& query) {
  return [&query](TClientData*, const std::string& step, uint16_t percentDone) {
    query.QueryStatement().DoSteppedProgress(step, percentDone);
  };
}

pDataLostCallback CursorDataLostCallback(TDataQuery& query) {
  // The two bool references carry the answer back to the cursor.
  return [&query](TClientData*, uint8_t cause, const std::string& contextInfo, bool& continueChange,
                  bool& stopAsking) {
    query.QueryStatement().DoDataLost(cause, contextInfo, continueChange, stopAsking);
  };
}

pLogCallback CursorLogCallback(TDataQuery& query) {
  return [&query](TClientData*, const std::string& message) { query.QueryStatement().DoLog(message); };
}

} // namespace qorvan
