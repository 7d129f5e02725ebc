/*
 * Reads only the head of a backup file, and reports failure as false instead of an exception.
 */
#include "engine/core/backup_restore.h"
#include "engine/storage/backup_file_format.h"

namespace qorvan {

bool ReadBackupInfo(TSharedFileLists& lists, const std::string& backupName, std::string& description,
                    TDateTime& created, std::vector<std::string>& tables) {
  tables.clear();
  description.clear();
  created = 0;
  try {
    TEngineFile file(lists);
    file.SetFileName(backupName);
    file.SetExclusive(true);
    file.OpenFile();
    TBackupReader reader(file, backupName);
    TBackupHead head = reader.ReadHead();
    // The outputs are filled only after the whole head was read, so a failed read leaves them as
    // cleared above.
    description = std::move(head.Description);
    created = head.Created;
    tables = std::move(head.TableNames);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace qorvan
