/*
 * Replaces a query's statement text and gives access to its parameters; the text must be filled
 * first, because the positions count the markers found in it.
 */
#include "app/core/scratch_query.h"

namespace quendor {

void FillQuery(qorvan::TQORVANQuery& query, std::initializer_list<std::string> lines) {
  FillQuery(query, std::vector<std::string>(lines));
}

void FillQuery(qorvan::TQORVANQuery& query, const std::vector<std::string>& lines) {
  query.Close();
  query.SQL().Clear();
  for (const std::string& line : lines)
    query.SQL().Add(line);
}

qorvan::TQORVANParam& Param(qorvan::TQORVANQuery& query, int position) {
  return query.Params().Items(position);
}

} // namespace quendor
