#pragma once

// TQORVANDataSet: what every engine dataset shares: the database and session it reaches its tables
// through, by name, and its attachment to the database component while open.

#include "platform/data/dataset.h"

#include <string>

namespace qorvan {

class TQORVANDatabase;
class TQORVANSession;

class TQORVANDataSet : public platform::TDataSet {
public:
  explicit TQORVANDataSet(platform::TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TQORVANDataSet() override;

  const std::string& DatabaseName() const { return FDatabaseName; }
  // Closed only; slashes become backslashes.
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  // The database while open (null while closed).
  TQORVANDatabase* Database() const { return FDatabase; }
  TQORVANSession& DBSession() const;

  // Called by the database when it closes its datasets.
  void DatabaseClosing() { Close(); }

protected:
  // Opens the session's database of DatabaseName (counting one user) and attaches to it.
  TQORVANDatabase& OpenDatabase();
  // Detaches and gives the database back.
  void CloseDatabase();

private:
  std::string FDatabaseName;
  std::string FSessionName;
  TQORVANDatabase* FDatabase = nullptr;
};

} // namespace qorvan
