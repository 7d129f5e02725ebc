/*
 * Looks a statement up by its joined lines and builds a query for it on a miss. Hit or miss, the
 * query is then closed, takes the role's current session, database and events, and is prepared
 * unless it still is.
 */
#include "app/core/prepared_statements.h"

#include "app/core/scratch_query.h"

namespace quendor {

qorvan::TQORVANQuery& TPreparedStatements::Query(qorvan::TQORVANQuery& role,
                                                 std::initializer_list<std::string> lines) {
  return Query(role, std::vector<std::string>(lines));
}

qorvan::TQORVANQuery& TPreparedStatements::Query(qorvan::TQORVANQuery& role,
                                                 const std::vector<std::string>& lines) {
  std::string key;
  for (const std::string& line : lines) {
    key += line;
    // The break keeps different splits apart: "ab", "c" gives "ab\nc\n", while "a", "bc" gives
    // "a\nbc\n".
    key += '\n';
  }
  std::unique_ptr<qorvan::TQORVANQuery>& slot = FQueries[key];
  // The slot is filled only once FillQuery has returned, so a throw leaves it null and the next
  // request builds the query afresh.
  if (!slot) {
    auto query = std::make_unique<qorvan::TQORVANQuery>();
    query->SetSessionName(role.SessionName());
    query->SetDatabaseName(role.DatabaseName());
    FillQuery(*query, lines);
    slot = std::move(query);
  }
  qorvan::TQORVANQuery& query = *slot;
  query.Close();
  // The role's session or database may have been pointed elsewhere since: the statement follows it
  // (a change unprepares it).
  query.SetSessionName(role.SessionName());
  query.SetDatabaseName(role.DatabaseName());
  query.BeforeExecute = role.BeforeExecute;
  query.AfterExecute = role.AfterExecute;
  query.OnQueryError = role.OnQueryError;
  if (!query.Prepared())
    query.Prepare();
  return query;
}

} // namespace quendor
