#include "engine/components/dataset_base.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"

#include <algorithm>

namespace qorvan {

TQORVANDataSet::~TQORVANDataSet() {
  CloseDatabase();
}

void TQORVANDataSet::SetDatabaseName(const std::string& value) {
  std::string name = value;
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == FDatabaseName)
    return;
  CheckInactive();
  FDatabaseName = name;
}

void TQORVANDataSet::SetSessionName(const std::string& value) {
  if (value == FSessionName)
    return;
  CheckInactive();
  FSessionName = value;
}

TQORVANSession& TQORVANDataSet::DBSession() const {
  return EngineInstance().GetSessionByName(FSessionName);
}

TQORVANDatabase& TQORVANDataSet::OpenDatabase() {
  if (FDatabase == nullptr) {
    FDatabase = &DBSession().OpenDatabase(FDatabaseName);
    FDatabase->AttachDataSet(this);
  }
  return *FDatabase;
}

void TQORVANDataSet::CloseDatabase() {
  if (FDatabase == nullptr)
    return;
  TQORVANDatabase* database = FDatabase;
  FDatabase = nullptr;
  database->DetachDataSet(this);
  if (TQORVANSession* session = database->Session())
    session->CloseDatabase(*database);
}

} // namespace qorvan
