/*
 * Stamps the exclusion date on one row in place of removing it, so queries must filter on that
 * column to see live rows.
 */
#include "app/registers/soft_delete.h"

#include "app/core/data_module.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "platform/ui/date_convert.h"

#include <QDate>

namespace quendor {

bool SoftDelete(std::initializer_list<std::string> update, int number, QString& message) {
  // Created before the try, so a failed start reaches the caller, while errors from ExecSQL or
  // Commit become a message and false.
  TTransactionGuard guard(DM().Database1());
  try {
    qorvan::TQORVANQuery& query = DM().Query1();
    FillQuery(query, update);
    Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
    Param(query, 1).SetAsInteger(number);
    query.ExecSQL();
    guard.Commit();
    message = QString::fromUtf8("Exclusão realizada com sucesso.");
    return true;
  } catch (const std::exception& error) {
    message =
        QString::fromUtf8("Ocorreu um erro na exclusão do registro no banco de dados.\rMensagem de erro "
                          "original: ") +
        QString::fromUtf8(error.what());
    return false;
  }
}

} // namespace quendor
