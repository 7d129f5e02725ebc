#pragma once

// TQORVANDataSet: what every engine dataset shares: the database and session it reaches its tables
// through, by name, and its attachment to the database component while it uses it.
//
// A dataset uses its database for several reasons at once (open, reading a property of a closed
// table, changing indexes, ...); each reason is one of sixteen database-use flags. The first flag set
// binds the database (one user more for the session's count); clearing the last one gives it back, so
// the database closes when its last user leaves and never while one flag still holds it.

#include "platform/data/dataset.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TQORVANDatabase;
class TQORVANSession;

class TQORVANDataSet : public platform::TDataSet {
public:
  explicit TQORVANDataSet(platform::TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TQORVANDataSet() override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  // Closed and unbound only; slashes become backslashes.
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  // Closed and unbound only.
  void SetSessionName(const std::string& value);
  // The database while open (null while closed).
  TQORVANDatabase* Database() const { return FDatabase; }
  TQORVANSession& DBSession() const;

  // Called by the database when it closes its datasets.
  void DatabaseClosing() { Close(); }

  // Database-use flags in use.
  enum : int {
    dbfOpened = 0,    // open
    dbfPrepared = 1,  // a statement prepared
    dbfProperty = 3,  // reading a property or running a maintenance operation
    dbfFieldDefs = 4, // building field definitions
    dbfIndexDefs = 5, // changing or reading indexes
    dbfProvider = 6,  // provider transactions and statements
  };
  // Sets or clears flag 0-15 and returns its previous value; a larger flag is never set (False, no
  // change). Setting the first flag binds the database (the session opens it); when binding fails
  // nothing is set. Clearing the last flag detaches and lets the session close the database.
  virtual bool SetDBFlag(int flag, bool value);
  uint16_t DBFlags() const { return FDBFlags; }

protected:
  // Holds a flag for a scope: sets it and, when it was not already set, clears it again on leaving,
  // so a nested use of the same reason never releases the outer one's database.
  class TDBFlagUse {
  public:
    TDBFlagUse(TQORVANDataSet& dataSet, int flag)
        : FDataSet(dataSet), FFlag(flag), FWasSet(dataSet.SetDBFlag(flag, true)) {}
    ~TDBFlagUse() {
      if (!FWasSet)
        FDataSet.SetDBFlag(FFlag, false);
    }
    TDBFlagUse(const TDBFlagUse&) = delete;
    TDBFlagUse& operator=(const TDBFlagUse&) = delete;

  private:
    TQORVANDataSet& FDataSet;
    int FFlag;
    bool FWasSet;
  };

  // The bound database; "Cannot perform this operation on a closed database" when no flag binds one.
  TQORVANDatabase& BoundDatabase() const;

private:
  void BindDatabase();
  void ReleaseDatabase();

  std::string FDatabaseName;
  std::string FSessionName;
  TQORVANDatabase* FDatabase = nullptr;
  uint16_t FDBFlags = 0;
};

} // namespace qorvan
