// A database running SQL text through a query component.

#include "engine/components/database.h"
#include "engine/components/query.h"

#include <memory>

namespace qorvan {

int TQORVANDatabase::Execute(const std::string& sql, const TQORVANParams* params, TQORVANQuery* query) {
  Open();
  std::unique_ptr<TQORVANQuery> own;
  if (query == nullptr) {
    own = std::make_unique<TQORVANQuery>();
    query = own.get();
  }
  // A caller's own query is redirected here: its session, database and SQL text are replaced and
  // not put back afterwards. Without params, its parameters are left as SetText leaves them.
  query->SetSessionName(FSessionName);
  query->SetDatabaseName(FDatabaseName);
  query->SQL().SetText(sql);
  if (params != nullptr)
    query->SetParams(*params);
  query->ExecSQL();
  return query->RowsAffected();
}

} // namespace qorvan
