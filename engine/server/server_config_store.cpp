/*
 * Keeps a server configuration on disk as a main file and a backup, so that a damaged or missing
 * main file can be recovered from. Load tries the main file, moves it aside if it does not decode,
 * then falls back to the backup and writes the recovered contents out again through Save. Save
 * encodes first, copies a main file that still decodes to the backup name, and only then replaces
 * the main file. Reading and writing share one key, FKey, derived from the configuration password.
 * Inner steps report failure as false plus a reason text, which Save turns into a log line and a
 * raised error.
 */
#include "engine/server/server_config_store.h"

#include "engine/core/server_event_hooks.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/os/os_file_replace.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/server/server_config_format.h"

#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace qorvan {

namespace server_config_store {

constexpr const char* kReadFailure =
    "Configuration file corrupted or invalid, server starting using default settings";
constexpr const char* kBackupTaken = "Configuration file corrupted or invalid, server starting using the "
                                     "backup copy ";
constexpr const char* kBackupForMissing =
    "Configuration file missing, server starting using the backup copy ";
constexpr const char* kWriteFailure = "Server could not save configuration file to disk - ";

// The dot counts only when it comes after the last slash, so a folder name cannot pass for an
// extension: "/a.scf/main" gives "/a.scf/main.scb". The extension matches in any letter case, so
// "main.SCF" gives "main.scb", while "main.ini" gives "main.ini.scb".
std::string BackupName(const std::string& fileName) {
  size_t slash = fileName.find_last_of('/');
  size_t dot = fileName.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      strcasecmp(fileName.c_str() + dot, ".scf") == 0)
    return fileName.substr(0, dot) + ".scb";
  return fileName + ".scb";
}

// Takes the error number of the most recent system failure, so it must be called right after the
// failing step, before any clean-up that could change that number.
std::string SystemReason(const char* step, const std::string& name) {
  return std::string(step) + " " + name + " (system error " + std::to_string(LastOSErrno()) + ")";
}

// Closes a handle of the OS layer when it goes.
class THandle {
public:
  explicit THandle(int handle) : FHandle(handle) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  int Get() const { return FHandle; }
  // Gives up the handle whatever the outcome, so the destructor does not close it a second time.
  // WriteWhole calls it explicitly because a failed close must stop the rename, and a destructor
  // could not report that.
  bool Close() {
    bool closed = FHandle < 0 || CloseOSFile(FHandle);
    FHandle = kInvalidOSHandle;
    return closed;
  }

private:
  int FHandle;
};

// The whole file, at most the largest file a configuration can be; false when it cannot be read.
bool ReadBytes(const std::string& name, std::vector<uint8_t>& bytes, std::string& reason) {
  THandle file(OpenOSFile(name, {.ReadOnly = true}));
  if (file.Get() < 0) {
    reason = SystemReason("cannot open", name);
    return false;
  }
  int64_t size = OpenOSFileSize(file.Get());
  // The limit is checked before the buffer is allocated, and it also keeps the int conversion in
  // the read loop within range.
  if (size < 0 || static_cast<uint64_t>(size) > config_file::kMaxBodySize) {
    reason = "the size of " + name + " is not that of a configuration file";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  // One read may return fewer bytes than asked for, so the loop continues from where the last one
  // ended. A file that ends before its reported size counts as a failure.
  while (done < bytes.size()) {
    int n = ReadOSFile(file.Get(), bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) {
      reason = SystemReason("cannot read", name);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

} // namespace server_config_store

using namespace server_config_store;

// Members are initialised in the order they are declared, so BackupName sees FFileName after the
// argument has been moved into it. FFileName must stay declared before FBackupFileName.
TConfigurationStore::TConfigurationStore(std::string fileName, const TSecretText& password,
                                         TConfigLogFunction log)
    : FFileName(std::move(fileName)), FBackupFileName(BackupName(FFileName)), FPassword(password),
      FKey(MD5String(password.Reveal())), FLog(std::move(log)) {
}

void TConfigurationStore::SetPassword(const TSecretText& password) {
  if (CompareTextIgnoreCase(password.Reveal(), FPassword.Reveal()) == 0)
    return;
  FPassword = password;
  FKey = MD5String(password.Reveal());
}

void TConfigurationStore::Log(uint8_t category, const std::string& text) const {
  if (FLog)
    FLog(category, text);
}

// Contents are assigned only after the whole file has decoded, so a failure leaves them untouched,
// which Load relies on. The raw bytes, however, are filled even when decoding fails.
bool TConfigurationStore::ReadFile(const std::string& name, TConfigurationContents& contents,
                                   std::string& reason, std::vector<uint8_t>* raw) {
  std::vector<uint8_t> own;
  std::vector<uint8_t>& bytes = raw ? *raw : own;
  if (!ReadBytes(name, bytes, reason))
    return false;
  try {
    contents = DecodeConfigFile(bytes, FKey);
    return true;
  } catch (const std::exception& error) {
    reason = error.what();
    return false;
  }
}

TConfigurationStore::TLoadResult TConfigurationStore::Load(TConfigurationContents& contents) {
  std::string reason;
  // Remembered before MoveAside takes the file away, because it later decides between Missing and
  // Unreadable and which backup message is logged.
  const bool haveFile = OSFileExists(FFileName);
  if (haveFile && ReadFile(FFileName, contents, reason))
    return TLoadResult::Loaded;
  // The bad file is kept for a look under a name of its own; the backup stays as it is.
  if (haveFile)
    MoveAside();
  if (!OSFileExists(FBackupFileName)) {
    if (!haveFile)
      return TLoadResult::Missing;
    Log(lcError, kReadFailure);
    return TLoadResult::Unreadable;
  }
  TConfigurationContents backup;
  if (!ReadFile(FBackupFileName, backup, reason)) {
    Log(lcError, kReadFailure);
    return TLoadResult::Unreadable;
  }
  Log(lcError, (haveFile ? kBackupTaken : kBackupForMissing) + FBackupFileName);
  contents = std::move(backup);
  try {
    Save(contents); // the file's name holds a good file again; the backup is not touched
  } catch (const std::exception&) {
    // logged by Save; the next change tries again
  }
  return TLoadResult::FromBackup;
}

void TConfigurationStore::MoveAside() {
  // A free name, so that an earlier bad file (perhaps one written under another password) stays too.
  std::string name = BadFileName();
  // Tries ".bad", then ".bad.2" up to ".bad.99". The search ends there, and that last name is used
  // without checking whether it is taken.
  for (int i = 2; i < 100 && OSFileExists(name); ++i)
    name = BadFileName() + "." + std::to_string(i);
  ReplaceOSFile(FFileName, name);
}

bool TConfigurationStore::WriteWhole(const std::string& name, const std::vector<uint8_t>& bytes,
                                     std::string& reason) {
  const std::string temporary = name + ".tmp";
  // Left by a process that died while writing: never a file anyone reads.
  if (OSFileExists(temporary) && !DeleteOSFile(temporary, false)) {
    reason = SystemReason("cannot remove", temporary);
    return false;
  }
  THandle file(CreateOSFile(temporary, {.Temporary = true, .SyncFolder = false}));
  // The order of the steps matters: access is restricted before any content is written, and the
  // data is flushed and the handle closed before the rename makes it visible under the real name.
  // The first failure skips all later steps, so the old file stays in place.
  bool written = false;
  if (file.Get() < 0)
    reason = SystemReason("cannot create", temporary);
  else if (!MakeOSFilePrivate(file.Get()))
    reason = SystemReason("cannot restrict", temporary);
  else if (WriteOSFile(file.Get(), bytes.data(), static_cast<int>(bytes.size())) !=
           static_cast<int>(bytes.size()))
    reason = SystemReason("cannot write", temporary);
  else if (!FlushOSFile(file.Get()))
    reason = SystemReason("cannot flush", temporary);
  else if (!file.Close())
    reason = SystemReason("cannot close", temporary);
  else if (!ReplaceOSFile(temporary, name))
    reason = SystemReason("cannot rename over", name);
  else
    written = true;
  if (!written) {
    file.Close();
    DeleteOSFile(temporary, false);
  }
  return written;
}

void TConfigurationStore::Save(const TConfigurationContents& contents) {
  std::string reason;
  bool saved = false;
  try {
    // Encoding comes before any file is touched, so contents that cannot be encoded leave both
    // files as they were.
    std::vector<uint8_t> bytes = EncodeConfigFile(contents, FKey);
    // The file in place becomes the backup only when it reads: a damaged file never replaces a good
    // backup, and is kept aside rather than overwritten.
    std::vector<uint8_t> previous;
    TConfigurationContents check;
    std::string ignored;
    // Stays true when there is no previous file or it was moved aside, since nothing then needs
    // backing up. If the backup write fails, the main file is not replaced.
    bool backedUp = true;
    if (OSFileExists(FFileName)) {
      if (ReadFile(FFileName, check, ignored, &previous))
        backedUp = WriteWhole(FBackupFileName, previous, reason);
      else
        MoveAside();
    }
    saved = backedUp && WriteWhole(FFileName, bytes, reason);
  } catch (const std::exception& error) {
    reason = error.what();
  }
  if (saved)
    return;
  Log(lcError, kWriteFailure + reason);
  RaiseFileError(QORVAN_WRITEERR, FFileName);
}

} // namespace qorvan
