#pragma once

// A transaction on a database for the life of a scope: started by the constructor, rolled back by the
// destructor unless Commit ran, so an exception anywhere between leaves nothing half-written. Every
// writer of the application goes through it. Commit flushes the operating system's buffers. A rollback
// that fails while an exception is already on its way is swallowed: the first failure is the one the
// user must see. UI thread only.

#include "engine/components/database.h"

namespace quendor {

class TTransactionGuard {
public:
  explicit TTransactionGuard(qorvan::TQORVANDatabase& database) : Database_(database) {
    Database_.StartTransaction();
  }
  ~TTransactionGuard() {
    if (!Done_) {
      try {
        Database_.Rollback();
      } catch (...) {
      }
    }
  }
  TTransactionGuard(const TTransactionGuard&) = delete;
  TTransactionGuard& operator=(const TTransactionGuard&) = delete;

  void Commit() {
    Database_.Commit(true);
    Done_ = true;
  }

private:
  qorvan::TQORVANDatabase& Database_;
  bool Done_ = false;
};

} // namespace quendor
