#pragma once

// Backup and restore of a database's tables through one backup file (backup_file_format.h). The
// database directory calls these with itself as the host (backup_host.h).
//
// Both write under temporary names in the target folder and move the result over the old files only
// when it is whole, so a failure leaves the previous backup file, and every table being restored, as
// they were. Both report each step to the host's log and each copy's progress to its stepped progress;
// failures of the std::exception kind are logged ("Error during backup of database <name> - <message>")
// and give false; anything else propagates. A remote database's backups are its server's work (the
// directory sends them there and never calls these).
//
// Table names in a request may carry the data extension; without it they must be plain table names
// (no folder, at most 60 characters), else the operation fails with 11013 for that name. Restore names
// the files it writes after the requested table names, never after names stored in the backup file.

#include "engine/core/backup_host.h"
#include "engine/runtime/date_time.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

// Commits a running transaction, then, under the database transaction lock, copies each table's data,
// index and (with BLOB fields) BLOB file into a new backup file at backupName, compressed at the level
// (0 = plain copies). An existing file of that name is replaced at the end.
bool BackupDatabase(TBackupHost& host, const std::string& backupName, const std::string& description,
                    uint8_t compression, const std::vector<std::string>& tables);

// The description, creation date and table names of a backup file (disk). False, with the outputs
// cleared, for any failure: a missing file, a foreign signature, a short or damaged head.
bool ReadBackupInfo(TSharedFileLists& lists, const std::string& backupName, std::string& description,
                    TDateTime& created, std::vector<std::string>& tables);

// Commits a running transaction, then, under the database transaction lock and the transaction write
// lock, writes back every table of the backup file that the list names (compared without case and
// without data extension); the others are skipped. A listed table absent from the file is not touched.
bool RestoreDatabase(TBackupHost& host, const std::string& backupName,
                     const std::vector<std::string>& tables);

} // namespace qorvan
