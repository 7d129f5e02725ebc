#pragma once

// TDataEngine: the one engine object of the process. Holds the engine-wide settings with their
// defaults, computes at initialisation the limits and the byte-range lock layout every locking layer
// uses, keeps the locale list and the process-wide number and date formats, the host hooks and the
// custom function definitions, exposes the last-error record, and owns the database server in server
// mode. Every layer reaches it through DataEngine().
//
// Threads: settings are written only while the engine is switched off (before Initialize) and read
// without a lock afterwards. The locale formats are guarded by LockLocaleSettings; the last-error record
// by the error lock of engine_error.h.

#include "engine/core/data_server.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/server_event_hooks.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_list.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/secret_text.h"
#include "engine/storage/file_lists.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/storage_environment.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;

// The password the engine falls back on for connection ciphers and the server configuration when none
// is given. A setting with this default; never logged, never shown.
inline constexpr const char* kDefaultBuiltInPassword = "mirkandules";

class TDataEngine : public TStorageEnvironment {
public:
  TDataEngine();
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // ---- Settings: written by the host while the engine is switched off ----
  bool IsServer = false;
  bool LargeFileSupport = false;
  std::string LockFileName = "qorvan.lck";
  uint16_t ReadLockWaitTime = 3, WriteLockWaitTime = 3, TransLockWaitTime = 3;
  uint16_t ReadLockRetries = 32768, WriteLockRetries = 32768, TransLockRetries = 32768;
  uint16_t MaxReadLockCount = 100;
  std::string DataExtension = ".dat", IndexExtension = ".idx", BlobExtension = ".blb";
  std::string DataBackupExtension = ".dbk", IndexBackupExtension = ".ibk", BlobBackupExtension = ".bbk";
  std::string DataUpgradeExtension = ".dup", IndexUpgradeExtension = ".iup", BlobUpgradeExtension = ".bup";
  std::string DataTempExtension = ".dat", IndexTempExtension = ".idx", BlobTempExtension = ".blb";
  bool TempTablesInDataDirectory = false;
  int32_t MaxDataBufferSize = 32768, MaxDataBufferCount = 8192;
  int32_t MaxIndexBufferSize = 65536, MaxIndexBufferCount = 8192;
  int32_t MaxBlobBufferSize = 32768, MaxBlobBufferCount = 8192;
  uint8_t FilterIndexThreshhold = 1;
  // The fallback password for connection ciphers and the server configuration.
  TSecretText BuiltInPassword{kDefaultBuiltInPassword};

  // The engine signature text; its MD5 digest heads every protocol message, backup and table stream.
  const std::string& Signature() const { return FSignature; }
  void SetSignature(const std::string& signature);
  const TMD5Digest& SignatureDigest() const override { return FSignatureDigest; }

  // ---- What the table files need (see storage_environment.h) ----
  TStorageBufferLimits BufferLimits() const override;
  TLockLayout FileLockLayout() const override;
  TFileLimits FileLimits() const override;
  std::vector<uint8_t> CompressBlock(const uint8_t* in, size_t inBytes, int level) const override;
  std::vector<uint8_t> DecompressBlock(const uint8_t* in, size_t inBytes, size_t maxOutBytes) const override;

  // ---- Life cycle ----
  // Prepares the engine: locales, limits and lock layout, custom functions, and in server mode the
  // database server. `lockFile` becomes LockFileName. Raises what the get-functions hook raises, and
  // std::runtime_error in server mode when no server subsystem is registered; on any failure the
  // engine is left reset.
  void Initialize(const std::string& lockFile, const TServerSettings& server = {});
  // Shuts the engine down: frees the server, every session (last first), the custom function
  // definitions and the locales.
  void Reset();
  bool Initialized() const { return FInitialized; }
  // Always false here: no platform this engine runs on has the old single-byte casing quirks.
  bool IsWindows95() const { return false; }

  // ---- Limits and lock layout (valid after Initialize) ----
  const TLockLayout& LockLayout() const { return FLayout; }
  int64_t MaximumFileSize() const { return FLayout.MaximumFileSize; }
  int32_t MaximumNumRecords() const { return FLayout.MaximumNumRecords; }

  // ---- Locales ----
  TLocaleList& LocaleList() { return FLocales; }
  const TLocaleList& LocaleList() const { return FLocales; }
  // Replaces the locale list with the locales the system provides (the plain-byte locale first).
  void PopulateLocales();
  // Look-ups on the locale list (see TLocaleList).
  static bool IsValidLocale(int32_t localeID) { return TLocaleList::IsValidLocale(localeID); }
  bool IsValidLocaleConstant(const std::string& name) const { return FLocales.IsValidLocaleConstant(name); }
  int32_t ConvertLocaleConstantToID(const std::string& name) const {
    return FLocales.ConvertLocaleConstantToID(name);
  }
  std::string ConvertIDToLocaleConstant(int32_t localeID) const {
    return FLocales.ConvertIDToLocaleConstant(localeID);
  }
  const TLocaleCharMap& GetLocaleCharMap(int32_t localeID) { return FLocales.GetLocaleCharMap(localeID); }
  std::vector<std::pair<std::string, int32_t>> GetLocaleNames() const { return FLocales.GetLocaleNames(); }
  static TLocaleSettings GetDefaultLocaleSettings(int32_t localeID) {
    return qorvan::GetDefaultLocaleSettings(localeID);
  }
  // The process-wide number and date formats. Switching them to a table's locale follows one order:
  // LockLocaleSettings; GetLocaleSettings into a saved record; SetLocaleSettings with the table's
  // defaults; the work; SetLocaleSettings with the saved record; UnlockLocaleSettings.
  void LockLocaleSettings() { FLocaleSection.lock(); }
  void UnlockLocaleSettings() { FLocaleSection.unlock(); }
  void GetLocaleSettings(TLocaleSettings& settings) const;
  void SetLocaleSettings(const TLocaleSettings& settings);

  // ---- Hooks and custom functions ----
  TEngineHooks& Hooks() { return FHooks; }
  const TEngineHooks& Hooks() const { return FHooks; }

  // ---- Shared files ----
  // The lists of open disk files and in-memory files (Reset frees every one of them).
  TSharedFileLists& FileLists() { return FFileLists; }

  // ---- Sessions ----
  // Creates a session owned by the engine and appends it to the session list.
  TDataSession& StartDataSession();
  // Removes and frees a session of the list; a session that is not in the list is left alone.
  void CloseDataSession(TDataSession* session);
  size_t DataSessionCount() const;

  // ---- Server ----
  // The database server in server mode after Initialize, else null.
  TDataServerBase* Server() const { return FServer.get(); }
  // The server's reports to the host (start, stop, log records, session events).
  TServerEventHooks& ServerHooks() { return FServerHooks; }

  // ---- Last error (engine-wide, see engine_error.h) ----
  uint16_t LastErrorNumber() const { return LastError().ErrorNumber; }
  int32_t LastOSErrorNumber() const { return LastError().OSErrorNumber; }
  int32_t LastSocketErrorNumber() const { return LastError().SocketErrorNumber; }
  TErrorContext LastErrorContext() const { return LastError().Context; }

  // ---- Table format versions ----
  static bool ValidVersion(uint8_t version) { return version < 7; }
  // "1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00" for 0 to 6, empty otherwise.
  static std::string VersionToStr(uint8_t version);

private:
  bool FInitialized = false;
  std::string FSignature;
  TMD5Digest FSignatureDigest;
  TLockLayout FLayout;
  TLocaleList FLocales;
  mutable std::recursive_mutex FLocaleSection;
  TLocaleSettings FFormatSettings;
  TEngineHooks FHooks;
  TSharedFileLists FFileLists;
  std::unique_ptr<TDataServerBase> FServer;
  TServerEventHooks FServerHooks;
  mutable std::recursive_mutex FDataSessionSection;
  std::vector<std::unique_ptr<TDataSession>> FDataSessionList;
};

// The process's engine object, created on first use and alive until the process ends.
TDataEngine& DataEngine();

} // namespace qorvan
