/*
 * Keeps a dataset bound to its database for as long as at least one bit of a 16-bit use mask is
 * set. SetDBFlag drives this: the step away from zero goes through BindDatabase, which has the
 * session open the database and attaches the dataset, and the step back to zero goes through
 * ReleaseDatabase, which detaches and hands the database back to the session. Binding looks both
 * up by name, so the names may change only while the dataset is inactive and unbound.
 */
#include "engine/components/dataset_base.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/runtime/path_names.h"

#include <algorithm>

namespace qorvan {

TQORVANDataSet::~TQORVANDataSet() {
  SetUpdateObject(nullptr);
  ReleaseProviderDatabase();
  // A derived dataset has closed itself already; whatever still binds the database lets it go.
  FDBFlags = 0;
  ReleaseDatabase();
}

void TQORVANDataSet::SetDatabaseName(const std::string& value) {
  const std::string name = SlashesToBackslashes(value);
  // Compared after conversion, so giving `data/main` when `data\main` is stored changes nothing
  // and passes even on an open dataset.
  if (name == FDatabaseName)
    return;
  CheckInactive();
  if (FDatabase != nullptr)
    platform::DatabaseError("Cannot perform this operation on an open database", this);
  FDatabaseName = name;
}

void TQORVANDataSet::SetSessionName(const std::string& value) {
  if (value == FSessionName)
    return;
  CheckInactive();
  if (FDatabase != nullptr)
    platform::DatabaseError("Cannot perform this operation on an open database", this);
  FSessionName = value;
}

TQORVANSession& TQORVANDataSet::DBSession() const {
  return EngineInstance().GetSessionByName(FSessionName);
}

bool TQORVANDataSet::SetDBFlag(int flag, bool value) {
  if (flag < 0 || flag > 15)
    return false;
  const uint16_t bit = static_cast<uint16_t>(1u << flag);
  const bool previous = (FDBFlags & bit) != 0;
  if (previous == value)
    return previous;
  if (value) {
    // Binding comes before the bit is stored, so an exception leaves the mask at zero and the next
    // call binds again.
    if (FDBFlags == 0)
      BindDatabase();
    FDBFlags |= bit;
  } else {
    // With flags 0 and 3 set the mask is 9; clearing 0 leaves 8 and the database stays bound,
    // clearing 3 then releases it.
    FDBFlags &= static_cast<uint16_t>(~bit);
    if (FDBFlags == 0)
      ReleaseDatabase();
  }
  return previous;
}

TQORVANDatabase& TQORVANDataSet::BoundDatabase() const {
  if (FDatabase == nullptr)
    platform::DatabaseError("Cannot perform this operation on a closed database", this);
  return *FDatabase;
}

void TQORVANDataSet::BindDatabase() {
  // A database component named for this dataset's session before that session existed is still in
  // the default session: it joins its own session first, so the dataset finds it there.
  TQORVANSession* session = EngineInstance().FindSession(FSessionName);
  TQORVANSession& defaultSession = DefaultSession();
  if (session != nullptr && session != &defaultSession && !FDatabaseName.empty() &&
      session->FindDatabase(FDatabaseName) == nullptr)
    if (TQORVANDatabase* waiting = defaultSession.FindDatabase(FDatabaseName))
      waiting->ReattachSession();
  FDatabase = &DBSession().OpenDatabase(FDatabaseName);
  FDatabase->AttachDataSet(this);
}

void TQORVANDataSet::ReleaseDatabase() {
  if (FDatabase == nullptr)
    return;
  TQORVANDatabase* database = FDatabase;
  // Cleared before the calls below, so a release that re-enters from them returns at once.
  FDatabase = nullptr;
  database->DetachDataSet(this);
  if (TQORVANSession* session = database->Session())
    session->CloseDatabase(*database);
}

} // namespace qorvan
