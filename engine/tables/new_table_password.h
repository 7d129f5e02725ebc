#pragma once

// Holds an encrypted new table's password in the session for the time the table is made, when the
// session did not hold it already: afterwards the session knows only the passwords its user gave.

#include "engine/core/data_session.h"
#include "engine/tables/table_creation.h"

#include <string>

namespace qorvan {

class TNewTablePassword {
public:
  TNewTablePassword(TDataSession& session, const TNewTableOptions& options) : FSession(session) {
    if (options.Encrypted && !session.CheckForPassword(options.Password)) {
      session.AddPassword(options.Password);
      FAdded = options.Password;
    }
  }
  ~TNewTablePassword() {
    if (!FAdded.empty())
      FSession.DeletePassword(FAdded);
  }
  TNewTablePassword(const TNewTablePassword&) = delete;
  TNewTablePassword& operator=(const TNewTablePassword&) = delete;

private:
  TDataSession& FSession;
  std::string FAdded;
};

} // namespace qorvan
