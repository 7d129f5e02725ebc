#pragma once

// The cursor a second-process helper keeps on one table between its commands: a session of its own
// with short lock waits, the folder opened as database "db", the table opened on the real index files.

#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"

#include <memory>
#include <string>

namespace qorvan::test {

inline void OpenChildCursor(std::unique_ptr<TDataSession>& session, std::unique_ptr<TDataCursor>& cursor,
                            const std::string& folder, const std::string& tableName) {
  UseShortLockWaits();
  InstallSharedIndexFile();
  cursor.reset();
  session = std::make_unique<TDataSession>();
  UseShortSessionWaits(*session);
  TDataDirectory* directory = session->OpenDataDirectory("db", folder);
  cursor = std::make_unique<TDataCursor>(*directory);
  cursor->SetTableName(tableName);
  cursor->OpenCursor();
}

} // namespace qorvan::test
