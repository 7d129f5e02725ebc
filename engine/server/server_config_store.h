#pragma once

// TConfigurationStore: the server configuration's file (name.scf) and its backup copy (name.scb), read
// once at start and written after every change.
//
// A write never leaves a half-written file under either name: the new file is written beside the old
// one under a temporary name, flushed and renamed over it, and the previous file reaches the backup
// name the same way first; so after a crash at any point each name holds a whole file, old or new.
// Both files are readable by their owner only (0600).
//
// A file that cannot be read (shorter than its version, another password, damaged body) is logged
// once, moved aside to name.scf.bad and replaced by the backup copy's contents when that one reads;
// the backup is never overwritten by a bad file. The configuration password is kept as its digest
// only and never appears in a log line or an error text.
//
// One store serves one configuration; its calls come under the configuration's lock.

#include "engine/runtime/md5.h"
#include "engine/runtime/secret_text.h"
#include "engine/server/server_configuration.h"

#include <functional>
#include <string>
#include <vector>

namespace qorvan {

// Receives the store's log lines: category (lcInformation, lcWarning, lcError) and text.
using TConfigLogFunction = std::function<void(uint8_t category, const std::string& text)>;

class TConfigurationStore {
public:
  // `fileName` is used as given (see ConfigurationFileName for the server's naming).
  TConfigurationStore(std::string fileName, const TSecretText& password, TConfigLogFunction log);

  const std::string& FileName() const { return FFileName; }
  // A new configuration password: the key of the next write. The current password in other letter
  // case keeps the current key.
  void SetPassword(const TSecretText& password);
  // The file name with its extension ".scf" replaced by ".scb" (".scb" added when it has another).
  const std::string& BackupFileName() const { return FBackupFileName; }
  // Where an unreadable file is moved to (".bad.2" and on when that name is taken).
  std::string BadFileName() const { return FFileName + ".bad"; }

  enum class TLoadResult : uint8_t { Missing, Loaded, FromBackup, Unreadable };
  // Reads the file into `contents`. Missing: neither it nor a backup exists (contents untouched).
  // Unreadable: neither it nor the backup could be read, one line logged ("Configuration file corrupted
  // or invalid, server starting using default settings"), contents untouched. FromBackup: the file was
  // missing or could not be read and the backup's contents were taken (logged, and written to the
  // file's name).
  TLoadResult Load(TConfigurationContents& contents);
  // Writes `contents` (see above); raises EQORVANEngineError 9218 naming the file after logging
  // "Server could not save configuration file to disk - " and the reason.
  void Save(const TConfigurationContents& contents);

private:
  // Reads and decodes one file (its bytes into `raw` when given); false (reason set) when it cannot.
  bool ReadFile(const std::string& name, TConfigurationContents& contents, std::string& reason,
                std::vector<uint8_t>* raw = nullptr);
  // Writes `bytes` to `name` through a temporary file beside it, flushed and renamed over it; false
  // with the reason when any step fails (the temporary file is then removed).
  bool WriteWhole(const std::string& name, const std::vector<uint8_t>& bytes, std::string& reason);
  void Log(uint8_t category, const std::string& text) const;
  void MoveAside();

  std::string FFileName, FBackupFileName;
  TSecretText FPassword; // only compared with a new one, never written anywhere
  TMD5Digest FKey;
  TConfigLogFunction FLog;
};

} // namespace qorvan
