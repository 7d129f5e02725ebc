#pragma once

// A writer's statements prepared once and run again with new values: each statement text gets a query
// of its own, filled line by line and prepared the first time it is asked for, and afterwards only
// closed and handed back with its parameters as they were last set. The engine then parses, checks
// and plans each statement once per owner instead of once per execution, and keeps its tables and its
// result open between runs.
//
// Each statement stands in for one of the data module's scratch queries (its "role"): it runs on the
// role's database and session and raises the role's BeforeExecute, AfterExecute and OnQueryError as
// they are when the statement is handed out. The set must go before the data module does.
//
// A query handed out stays valid as long as the set; asking again for the same text closes it, so two
// uses that overlap take different texts. A statement given back by its database (the database closed)
// is prepared again at its next hand-out. UI thread only.

#include "engine/components/query.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quendor {

class TPreparedStatements {
public:
  TPreparedStatements() = default;
  TPreparedStatements(const TPreparedStatements&) = delete;
  TPreparedStatements& operator=(const TPreparedStatements&) = delete;

  // The query of the statement made of `lines` (the text FillQuery would give), closed and prepared,
  // with the events of `role`. Set every parameter (by position or name) before running it. Engine
  // failures of the preparation reach the caller.
  qorvan::TQORVANQuery& Query(qorvan::TQORVANQuery& role, std::initializer_list<std::string> lines);
  qorvan::TQORVANQuery& Query(qorvan::TQORVANQuery& role, const std::vector<std::string>& lines);

private:
  // By the statement's lines joined with line breaks.
  std::map<std::string, std::unique_ptr<qorvan::TQORVANQuery>> FQueries;
};

} // namespace quendor
