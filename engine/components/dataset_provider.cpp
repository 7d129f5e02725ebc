// What engine datasets answer a data-set provider: transactions on their database, statements run
// with bound parameters, and changed records applied through an update object's SQL.

#include "engine/components/database.h"
#include "engine/components/dataset_base.h"
#include "engine/components/engine_instance.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/field.h"
#include "platform/data/params.h"

namespace qorvan {

using platform::TUpdateAction;
using platform::TUpdateKind;
using platform::TVariant;

namespace {

bool StartsWithOld(const std::string& name) {
  return name.size() > 4 && (name[0] == 'O' || name[0] == 'o') && (name[1] == 'L' || name[1] == 'l') &&
         (name[2] == 'D' || name[2] == 'd') && name[3] == '_';
}

} // namespace

// Each parameter is matched to a delta field by name: "OLD_Id" takes the old value of field Id,
// plain "Id" its new value. A parameter with no field of that name keeps what it held.
void BindUpdateParams(TQORVANParams& params, platform::TDataSet& delta) {
  for (int i = 0; i < params.Count(); ++i) {
    TQORVANParam& param = params.Own(i);
    // The prefix counts in either letter case and only with something after it: "old_Id" passes,
    // while "OLD_" alone is looked up as an ordinary field name.
    const bool old = StartsWithOld(param.Name());
    platform::TField* field = delta.FindField(old ? param.Name().substr(4) : param.Name());
    if (field == nullptr)
      continue;
    TVariant value = old ? field->OldValue() : field->NewValue();
    // A field without a new value falls back to its old one, so an UPDATE that sets every column
    // writes the existing value back instead of an empty one.
    if (!old && value.IsEmpty())
      value = field->OldValue();
    param.AssignFieldValue(*field, value);
  }
}

void TQORVANDataSet::Notification(platform::TComponent* component, platform::TOperation operation) {
  TDataSet::Notification(component, operation);
  // SetUpdateObject asks for this notice through FreeNotification. Without it the pointer would
  // outlive an update object that is destroyed first.
  if (operation == platform::TOperation::opRemove && component == FUpdateObject)
    FUpdateObject = nullptr;
}

// Keeps the link two-sided and one-to-one: the data set points at the update object, the object
// points back, and taking an object from another data set unlinks that one first.
void TQORVANDataSet::SetUpdateObject(TQORVANDataSetUpdateObject* value) {
  if (value == FUpdateObject)
    return;
  if (FUpdateObject != nullptr) {
    RemoveFreeNotification(FUpdateObject);
    // The back pointer is cleared only while it still names this data set, so a link the object
    // already has to another one survives.
    if (FUpdateObject->DataSet() == this)
      FUpdateObject->SetDataSet(nullptr);
  }
  FUpdateObject = value;
  if (value == nullptr)
    return;
  FreeNotification(value);
  // The other data set clears the object's back pointer as it lets go, so SetDataSet(this) has to
  // come after this step or it would be undone.
  if (TQORVANDataSet* other = value->DataSet(); other != nullptr && other != this)
    other->SetUpdateObject(nullptr);
  value->SetDataSet(this);
}

void TQORVANDataSet::ReleaseProviderDatabase() {
  if (FProviderDatabase == nullptr)
    return;
  TQORVANDatabase* database = FProviderDatabase;
  // Cleared before the close, so a CloseDatabase that throws leaves no pointer behind to be
  // released a second time.
  FProviderDatabase = nullptr;
  if (TQORVANSession* session = database->Session())
    session->CloseDatabase(*database);
}

// Looks up the session and database without opening either; one that is not found counts as no
// transaction.
bool TQORVANDataSet::PSInTransaction() {
  const TQORVANSession* session = EngineInstance().FindSession(FSessionName);
  const TQORVANDatabase* database = session != nullptr ? session->FindDatabase(FDatabaseName) : nullptr;
  return database != nullptr && database->InTransaction();
}

// The database opened here stays held until PSEndTransaction, so the statements between run on the
// same database as the transaction.
void TQORVANDataSet::PSStartTransaction() {
  const bool held = FProviderDatabase != nullptr;
  if (!held)
    FProviderDatabase = &DBSession().OpenDatabase(FDatabaseName);
  try {
    FProviderDatabase->StartTransaction();
  } catch (...) {
    // Gives back only a hold this call took; one that was there before belongs to an earlier
    // start.
    if (!held)
      ReleaseProviderDatabase();
    throw;
  }
}

void TQORVANDataSet::PSEndTransaction(bool commit) {
  // Runs on each way out, so the hold is released even when Commit or Rollback throws.
  struct TRelease {
    TQORVANDataSet& DataSet;
    ~TRelease() { DataSet.ReleaseProviderDatabase(); }
  } release{*this};
  TQORVANDatabase* database = FProviderDatabase;
  // With no hold the database is looked up by name, and if none is found there is nothing to end.
  if (database == nullptr) {
    const TQORVANSession* session = EngineInstance().FindSession(FSessionName);
    database = session != nullptr ? session->FindDatabase(FDatabaseName) : nullptr;
  }
  if (database == nullptr)
    return;
  if (commit)
    database->Commit(true);
  else
    database->Rollback();
}

int TQORVANDataSet::PSExecuteStatement(const std::string& sql, const platform::TParams* params,
                                       std::unique_ptr<platform::TDataSet>* result) {
  // Inside a provider transaction the held database is used and kept; otherwise one is opened for
  // this call alone and put back on return or throw.
  const bool held = FProviderDatabase != nullptr;
  if (!held)
    FProviderDatabase = &DBSession().OpenDatabase(FDatabaseName);
  struct TPutBack {
    TQORVANDataSet& DataSet;
    bool Held;
    ~TPutBack() {
      if (!Held)
        DataSet.ReleaseProviderDatabase();
    }
  } putBack{*this, held};
  // A statement that returns rows leaves them open in a query of its own, handed to the provider.
  TQORVANQuery* rows = nullptr;
  // The caller owns the query before the statement runs; rows only borrows it to receive the
  // result.
  if (result != nullptr) {
    auto query = std::make_unique<TQORVANQuery>();
    rows = query.get();
    *result = std::move(query);
  }
  if (params == nullptr || params->Count() == 0)
    return FProviderDatabase->Execute(sql, nullptr, rows);
  TQORVANParams values(this);
  for (int i = 0; i < params->Count(); ++i)
    values.Add().Assign((*params)[i]);
  return FProviderDatabase->Execute(sql, &values, rows);
}

// The event comes first, and only uaApplied ends the work there; with any other action the update
// object's SQL is tried. False means that neither applied the record.
bool TQORVANDataSet::PSUpdateRecord(TUpdateKind kind, platform::TDataSet& delta) {
  if (OnUpdateRecord) {
    TUpdateAction action = TUpdateAction::uaFail;
    OnUpdateRecord(delta, kind, action);
    if (action == TUpdateAction::uaApplied)
      return true;
  }
  if (FUpdateObject == nullptr)
    return false;
  const std::string sql = FUpdateObject->SQL(kind);
  if (sql.empty())
    return false;
  // The text's own markers, bound from the delta; values never enter the text.
  TQORVANParams params(this);
  TSQLScanPosition position;
  params.ScanSQL(sql, position, true);
  BindUpdateParams(params, delta);
  platform::TParams bound;
  params.AssignTo(bound);
  // A count of zero means the statement matched no row, for example because its OLD_ values no
  // longer fit the stored record.
  if (PSExecuteStatement(sql, &bound, nullptr) == 0)
    platform::DatabaseError("Record not found or changed by another user", this);
  return true;
}

std::unique_ptr<platform::EUpdateError>
TQORVANDataSet::PSGetUpdateException(std::exception_ptr error, const platform::EUpdateError* previous) {
  // Rethrowing is how the type behind an exception_ptr is found. An engine error keeps its own
  // code, and the previous error's code goes with it, or 0 when there is none.
  try {
    std::rethrow_exception(error);
  } catch (const EQORVANEngineError& engineError) {
    return std::make_unique<platform::EUpdateError>(engineError.what(), "", engineError.ErrorCode(),
                                                    previous != nullptr ? previous->ErrorCode() : 0, error);
  } catch (...) {
    // Not an engine error: the data set's own translation below takes it.
  }
  return TDataSet::PSGetUpdateException(error, previous);
}

} // namespace qorvan
