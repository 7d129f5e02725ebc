#pragma once

// TQORVANDataSet: what every engine dataset shares: the database and session it reaches its tables
// through, by name, and its attachment to the database component while it uses it.
//
// A dataset uses its database for several reasons at once (open, reading a property of a closed
// table, changing indexes, ...); each reason is one of sixteen database-use flags. The first flag set
// binds the database (one user more for the session's count); clearing the last one gives it back, so
// the database closes when its last user leaves and never while one flag still holds it.

#include "platform/data/component.h"
#include "platform/data/dataset.h"
#include "platform/data/db_error.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TStream;
}

namespace qorvan {

class TQORVANDatabase;
class TQORVANSession;
class TQORVANDataSet;
class TQORVANParams;
class TQORVANRecord;
class TDataCursor;

// Why a maintenance operation would lose a record or a value (OnDataLost): any other failure, a key
// violation (context: the index), a failed minimum, maximum or required check (context: the field), a
// dropped field, a value that does not convert (context: the field).
enum class TDataLossCause : uint8_t {
  dlUnknown,
  dlKeyViolation,
  dlValidityCheckFail,
  dlFieldDeletion,
  dlFieldConversion
};

// The kind of change a cached update failed on.
enum class TUpdateType : uint8_t { utInsert, utUpdate, utDelete };

using TProgressEvent = std::function<void(TQORVANDataSet& sender, uint16_t percentDone)>;
using TSteppedProgressEvent =
    std::function<void(TQORVANDataSet& sender, const std::string& step, uint16_t percentDone)>;
using TLogEvent = std::function<void(TQORVANDataSet& sender, const std::string& message)>;
// `continueWork` starts true and `stopAsking` false; once `stopAsking` is set no further loss is reported.
using TDataLostEvent = std::function<void(TQORVANDataSet& sender, TDataLossCause cause,
                                          const std::string& context, bool& continueWork, bool& stopAsking)>;
// A cached change that failed to apply: `record` holds its new and old values; `action` starts as uaFail
// (the error passes on and the apply is rolled back); uaAbort stops silently, uaRetry tries the record
// again as the event left it, uaSkip and uaApplied leave it out.
using TCachedUpdateErrorEvent =
    std::function<void(TQORVANDataSet& sender, TQORVANRecord& record, const std::exception& error,
                       TUpdateType updateType, platform::TUpdateAction& action)>;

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
  // Closed and unbound only; slashes become backslashes.
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return FSessionName; }
  // Closed and unbound only.
  void SetSessionName(const std::string& value);
  // The database while open (null while closed).
  TQORVANDatabase* Database() const { return FDatabase; }
  TQORVANSession& DBSession() const;

  // Called by the database when it closes its datasets.
  virtual void DatabaseClosing() { Close(); }

  // ---- Events of long operations (each called only while assigned) ----
  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress, OnImportProgress,
      OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TDataLostEvent OnDataLost;
  TCachedUpdateErrorEvent OnCachedUpdateError;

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

  // Puts events of this dataset on a cursor for one operation and takes them off again on leaving, so
  // a cursor the dataset keeps never calls them later. Each setter answers whether the event is
  // assigned (what the operation's send flag says).
  class TCursorEvents {
  public:
    TCursorEvents(TQORVANDataSet& dataSet, TDataCursor& cursor) : FDataSet(dataSet), FCursor(cursor) {}
    ~TCursorEvents();
    TCursorEvents(const TCursorEvents&) = delete;
    TCursorEvents& operator=(const TCursorEvents&) = delete;
    bool Progress(const TProgressEvent& event);
    bool SteppedProgress(const TSteppedProgressEvent& event);
    bool Log(const TLogEvent& event);
    bool DataLost(const TDataLostEvent& event);

  private:
    TQORVANDataSet& FDataSet;
    TDataCursor& FCursor;
  };

  // The bulk routines every dataset shares, on the cursor given (texts UTF-8, field names of the
  // cursor). Import appends the rows of a delimited text file: with `readHeaders` the first line names
  // the columns, else `fieldNames` does (none: every field in order; a name the cursor lacks skips its
  // column). Export writes the visible records (a name the cursor lacks is 9985). Streams hold the
  // visible records in the table stream format; loading adds the whole stream from its start, saving
  // replaces the stream's contents. Each returns what the cursor returns.
  int32_t ImportRecords(TDataCursor& cursor, const std::string& fileName, char delimiter, bool readHeaders,
                        const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                        const std::string& timeFormat, char decSeparator);
  int32_t ExportRecords(TDataCursor& cursor, const std::string& fileName, char delimiter, bool writeHeaders,
                        const std::vector<std::string>& fieldNames, const std::string& dateFormat,
                        const std::string& timeFormat, char decSeparator);
  void LoadRecords(TDataCursor& cursor, platform::TStream& source);
  void SaveRecords(TDataCursor& cursor, platform::TStream& dest);

public:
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
  // Gives back the database a provider transaction or statement held.
  void ReleaseProviderDatabase();
  // Forgets an update object that is destroyed.
  void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
  void BindDatabase();
  void ReleaseDatabase();

  std::string FDatabaseName;
  std::string FSessionName;
  TQORVANDatabase* FDatabase = nullptr;
  uint16_t FDBFlags = 0;
  // The database a provider transaction or statement holds in use.
  TQORVANDatabase* FProviderDatabase = nullptr;
  TQORVANDataSetUpdateObject* FUpdateObject = nullptr;
};

} // namespace qorvan
