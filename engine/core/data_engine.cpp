/*
 * Brings the process's single engine object up and down and hands its settings, limits and
 * sessions to the other layers. Initialize builds the locale list, the lock layout, the function
 * definitions and, in server mode, the server; a failure on the way ends in Reset, which the
 * destructor also calls. Sessions are owned by a list under one mutex, and the number and date
 * formats sit under another. FileLimits and FileLockLayout compute from the current setting until
 * Initialize has succeeded, then answer from the stored layout.
 */
#include "engine/core/data_engine.h"

#include "engine/core/data_session.h"
#include "engine/runtime/locale_ids.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace qorvan {

TDataEngine::TDataEngine()
    : FFormatSettings(GetDefaultLocaleSettings(static_cast<int32_t>(kUserDefaultLocale))) {
  SetSignature("QORVAN_SIG");
}

TDataEngine::~TDataEngine() {
  Reset();
}

void TDataEngine::SetSignature(const std::string& signature) {
  FSignature = signature;
  FSignatureDigest = MD5String(signature);
}

void TDataEngine::PopulateLocales() {
  FLocales.Populate();
}

void TDataEngine::Initialize(const std::string& lockFile, const TServerSettings& server) {
  try {
    PopulateLocales();
    // The random read-lock slots of the lock file draw from this generator.
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    LockFileName = lockFile;
    // Fixed from here on: a later change of LargeFileSupport does not reach the layout while the
    // engine stays initialised.
    FLayout = ComputeLockLayout(LargeFileSupport);
    FHooks.LoadFunctionDefinitions();
    // A second Initialize without a Reset keeps the server it already has.
    if (IsServer && !FServer) {
      TDataServerFactory factory = DataServerFactory();
      if (!factory)
        throw std::runtime_error("The database server is not available in this program");
      FServer = factory(server);
    }
    FInitialized = true;
  } catch (...) {
    Reset();
    throw;
  }
}

void TDataEngine::Reset() {
  FServer.reset();
  {
    std::lock_guard lock(FDataSessionSection);
    // Frees the sessions from the back with the list lock held; the mutex is recursive, so this
    // thread can take it again meanwhile.
    while (!FDataSessionList.empty())
      FDataSessionList.pop_back();
  }
  FHooks.FreeFunctionDefinitions();
  FFileLists.Reset();
  FLocales.Clear();
  FInitialized = false;
}

TDataSession& TDataEngine::StartDataSession() {
  // Built before the lock is taken. The reference returned below survives growth of the list,
  // which moves only the owning pointers.
  auto session = std::make_unique<TDataSession>();
  std::lock_guard lock(FDataSessionSection);
  FDataSessionList.push_back(std::move(session));
  return *FDataSessionList.back();
}

void TDataEngine::CloseDataSession(TDataSession* session) {
  std::unique_ptr<TDataSession> closing;
  {
    std::lock_guard lock(FDataSessionSection);
    for (auto it = FDataSessionList.begin(); it != FDataSessionList.end(); ++it)
      if (it->get() == session) {
        closing = std::move(*it);
        FDataSessionList.erase(it);
        break;
      }
  }
  // Freed outside the list lock: closing a session closes its directories and files.
}

size_t TDataEngine::DataSessionCount() const {
  std::lock_guard lock(FDataSessionSection);
  return FDataSessionList.size();
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& settings) const {
  // The mutex is recursive, so a thread already inside LockLocaleSettings can call this and
  // SetLocaleSettings.
  std::lock_guard lock(FLocaleSection);
  settings = FFormatSettings;
}

void TDataEngine::SetLocaleSettings(const TLocaleSettings& settings) {
  std::lock_guard lock(FLocaleSection);
  FFormatSettings = settings;
}

std::string TDataEngine::VersionToStr(uint8_t version) {
  static constexpr const char* kVersions[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return version < std::size(kVersions) ? kVersions[version] : std::string();
}

TDataEngine& DataEngine() {
  // Built on the first call; C++ makes other threads that call at the same moment wait until it is
  // complete.
  static TDataEngine engine;
  return engine;
}

TStorageEnvironment& StorageEnvironment() {
  return DataEngine();
}

TStorageBufferLimits TDataEngine::BufferLimits() const {
  return {MaxDataBufferSize,   MaxDataBufferCount, MaxIndexBufferSize,
          MaxIndexBufferCount, MaxBlobBufferSize,  MaxBlobBufferCount};
}

TLockLayout TDataEngine::FileLockLayout() const {
  return FInitialized ? FLayout : ComputeLockLayout(LargeFileSupport);
}

TFileLimits TDataEngine::FileLimits() const {
  if (FInitialized)
    return {FLayout.MaximumFileSize, FLayout.MaximumNumRecords};
  const TLockLayout layout = ComputeLockLayout(LargeFileSupport);
  return {layout.MaximumFileSize, layout.MaximumNumRecords};
}

std::vector<uint8_t> TDataEngine::CompressBlock(const uint8_t* in, size_t inBytes, int level) const {
  return FHooks.Compress(in, inBytes, level);
}

std::vector<uint8_t> TDataEngine::DecompressBlock(const uint8_t* in, size_t inBytes,
                                                  size_t maxOutBytes) const {
  return FHooks.Decompress(in, inBytes, maxOutBytes);
}

} // namespace qorvan
