#include "engine/core/data_engine.h"

#include "engine/core/locale_ids.h"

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
    FLayout = ComputeLockLayout(LargeFileSupport);
    FHooks.LoadFunctionDefinitions();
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
  FHooks.FreeFunctionDefinitions();
  FFileLists.Reset();
  FLocales.Clear();
  FInitialized = false;
}

void TDataEngine::GetLocaleSettings(TLocaleSettings& settings) const {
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
  static TDataEngine engine;
  return engine;
}

} // namespace qorvan
