#pragma once

// TQORVANDataSet: what every engine dataset shares: the database and session it reaches its tables
// through, by name, and its attachment to the database component while open.

#include "platform/data/component.h"
#include "platform/data/dataset.h"
#include "platform/data/db_error.h"

#include <functional>
#include <memory>

#include <string>

namespace qorvan {

class TQORVANDatabase;
class TQORVANSession;
class TQORVANDataSet;
class TQORVANParams;

// Supplies the SQL that applies one changed record of a dataset (UPDATE, INSERT or DELETE, with
// :name markers for new values and :OLD_name markers for old ones). Serves at most one dataset.
class TQORVANDataSetUpdateObject : public platform::TComponent {
public:
  explicit TQORVANDataSetUpdateObject(platform::TComponent* owner = nullptr) : TComponent(owner) {}
  virtual TQORVANDataSet* DataSet() const = 0;
  virtual void SetDataSet(TQORVANDataSet* dataSet) = 0;
  // Empty when the object has no SQL for that kind of change.
  virtual std::string SQL(platform::TUpdateKind kind) const = 0;
};

// Binds the parameters of update SQL from a one-record delta: OLD_name takes the old value of field
// name, any other name the new value, or the old one when the field did not change.
void BindUpdateParams(TQORVANParams& params, platform::TDataSet& delta);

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

  // ---- Provider answers ----
  TQORVANDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
  // The object leaves the dataset it served before.
  void SetUpdateObject(TQORVANDataSetUpdateObject* value);
  std::function<void(platform::TDataSet& delta, platform::TUpdateKind kind, platform::TUpdateAction& action)>
      OnUpdateRecord;
  bool PSIsSQLSupported() override { return true; }
  bool PSInTransaction() override;
  // The database stays in use from the start of a provider transaction to its end.
  void PSStartTransaction() override;
  void PSEndTransaction(bool commit) override;
  int PSExecuteStatement(const std::string& sql, const platform::TParams* params,
                         std::unique_ptr<platform::TDataSet>* result) override;
  bool PSUpdateRecord(platform::TUpdateKind kind, platform::TDataSet& delta) override;
  std::unique_ptr<platform::EUpdateError>
  PSGetUpdateException(std::exception_ptr error, const platform::EUpdateError* previous) override;

protected:
  // Opens the session's database of DatabaseName (counting one user) and attaches to it.
  TQORVANDatabase& OpenDatabase();
  // Detaches and gives the database back.
  void CloseDatabase();
  // Gives back the database a provider transaction or statement held.
  void ReleaseProviderDatabase();
  // Forgets an update object that is destroyed.
  void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
  std::string FDatabaseName;
  std::string FSessionName;
  TQORVANDatabase* FDatabase = nullptr;
  // The database a provider transaction or statement holds in use.
  TQORVANDatabase* FProviderDatabase = nullptr;
  TQORVANDataSetUpdateObject* FUpdateObject = nullptr;
};

} // namespace qorvan
