#include "engine/core/data_directory.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/locale_compare.h"

namespace qorvan {

TDataDirectory::TDataDirectory(TDataSession& session, const std::string& name, const std::string& directory)
    : FDataSession(session), FName(name.substr(0, kMaxDataDirectoryName)), FDirectory(directory) {
  if (!IsRemote()) {
    FLocks = std::make_unique<TDataDirectoryLocks>(*this);
    FLocks->Open();
    FReadOnly = FLocks->ReadOnly();
  }
}

TDataDirectory::~TDataDirectory() {
  try {
    Reset(false);
  } catch (...) {
  }
  FLocks.reset();
}

void TDataDirectory::Reset(bool resetCursors) {
  (void)resetCursors; // no cursors or tables are registered with the directory yet
  struct TResettingMark {
    bool& Flag;
    explicit TResettingMark(bool& flag) : Flag(flag) { Flag = true; }
    ~TResettingMark() { Flag = false; }
  } mark(FResetting);
  FCallbackDatabaseObject.reset();
}

bool TDataDirectory::IsRemote() const {
  return FDataSession.IsRemote();
}

bool TDataDirectory::InMemory() const {
  return CompareTextIgnoreCase(FName, kMemoryDataDirectoryName) == 0;
}

std::string TDataDirectory::ProperDataDirectoryName() const {
  if (IsRemote() || FDataSession.IsServer())
    return FName;
  std::string name = FDirectory;
  if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
    name.pop_back();
  return name;
}

void TDataDirectory::ListTableNames(std::vector<std::string>& names) {
  const std::string mask = FDirectory + "*" + DataEngine().DataExtension;
  FileLists().GetFileNames(InMemory(), mask, false, false, names);
}

TSharedFileLists& TDataDirectory::FileLists() {
  return DataEngine().FileLists();
}

} // namespace qorvan
