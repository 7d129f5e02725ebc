/*
 * Binds values by position to statement lines supplied by the caller: the exclusion goes through
 * the shared transactional write, while the use test is a plain read. Neither function checks that
 * the lines hold the parameters it sets.
 */
#include "app/core/soft_delete.h"

#include "app/core/data_module.h"
#include "app/core/register_write.h"
#include "app/core/scratch_query.h"
#include "platform/ui/date_convert.h"

#include <QDate>

namespace quendor {

bool SoftDelete(const std::vector<std::string>& update, int number, QString& message) {
  return RegisterWrite(
      message,
      [&](qorvan::TQORVANQuery& query) {
        FillQuery(query, update);
        Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
        Param(query, 1).SetAsInteger(number);
        query.ExecSQL();
      },
      "Exclusão realizada com sucesso.",
      kErroExclusao);
}

bool UsedBy(const std::vector<std::string>& test, int number) {
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, test);
  Param(query, 0).SetAsInteger(number);
  query.Open();
  // Standing at the end right after Open means that no row came back. Query1 is still open on
  // return.
  return !query.Eof();
}

} // namespace quendor
