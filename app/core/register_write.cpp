/*
 * Runs the caller's statement under a transaction guard built before the try, so a failed start
 * reaches the caller, while a later std::exception becomes the message and a false result.
 */
#include "app/core/register_write.h"

#include "app/core/data_module.h"
#include "app/core/transaction_guard.h"

namespace quendor {

bool RegisterWrite(QString& message, const std::function<void(qorvan::TQORVANQuery&)>& statement,
                   const char* done, const char* failure) {
  TTransactionGuard transaction(DM().Database1());
  try {
    statement(DM().Query1());
    transaction.Commit();
    message = QString::fromUtf8(done);
    return true;
  } catch (const std::exception& error) {
    message = QString::fromUtf8(failure) + QString::fromUtf8(error.what());
    return false;
  }
}

} // namespace quendor
