// The engine component's host hooks (cipher, compression, full-text filters) and its full-text and
// locale services. Each hook event, while set, is the engine's hook; texts cross as UTF-8 on the
// component side and as the engine's 8-bit text on the core side.

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/core/data_engine.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/general_error.h"
#include "engine/runtime/text_index_params.h"

namespace qorvan {

namespace {

// Key data of the host's cipher, marked with the cipher installation that made it. Changing any
// cipher event installs a new cipher: key data an open table still holds from the previous one is
// refused with a clear error instead of reaching a cipher that would misread it.
struct THostKeyData final : TCryptoData {
  std::unique_ptr<TCryptoData> Data;
  uint64_t Cipher = 0;
};

} // namespace

void TQORVANEngineInstance::InstallCipherHooks() {
  const uint64_t cipher = ++FCipherGeneration;
  auto hostData = [this, cipher](TCryptoData& data) -> TCryptoData& {
    auto* host = dynamic_cast<THostKeyData*>(&data);
    if (host == nullptr || host->Cipher != cipher || host->Data == nullptr || cipher != FCipherGeneration)
      throw EGeneralError("The key data was made by a cipher that is no longer installed");
    return *host->Data;
  };
  TEngineHooks& hooks = FHandle->Hooks();
  pCryptoInitCallback init;
  if (FOnCryptoInit)
    init = [this, cipher](const uint8_t* key, size_t keyLength) -> std::unique_ptr<TCryptoData> {
      auto data = std::make_unique<THostKeyData>();
      data->Data = FOnCryptoInit(Engine(), key, keyLength);
      data->Cipher = cipher;
      return data;
    };
  hooks.SetCryptoInitCallback(std::move(init));
  pEncryptBlockCallback encrypt;
  if (FOnEncryptBlock)
    encrypt = [this, hostData](TCryptoData& data, uint8_t* block) {
      FOnEncryptBlock(Engine(), hostData(data), block);
    };
  hooks.SetEncryptBlockCallback(std::move(encrypt));
  pDecryptBlockCallback decrypt;
  if (FOnDecryptBlock)
    decrypt = [this, hostData](TCryptoData& data, uint8_t* block) {
      FOnDecryptBlock(Engine(), hostData(data), block);
    };
  hooks.SetDecryptBlockCallback(std::move(decrypt));
  pCryptoResetCallback reset;
  if (FOnCryptoReset)
    reset = [this, hostData](TCryptoData& data) { FOnCryptoReset(Engine(), hostData(data)); };
  hooks.SetCryptoResetCallback(std::move(reset));
}

void TQORVANEngineInstance::SetOnCryptoInit(TCryptoInitEvent event) {
  FOnCryptoInit = std::move(event);
  InstallCipherHooks();
}

void TQORVANEngineInstance::SetOnEncryptBlock(TEncryptBlockEvent event) {
  FOnEncryptBlock = std::move(event);
  InstallCipherHooks();
}

void TQORVANEngineInstance::SetOnDecryptBlock(TDecryptBlockEvent event) {
  FOnDecryptBlock = std::move(event);
  InstallCipherHooks();
}

void TQORVANEngineInstance::SetOnCryptoReset(TCryptoResetEvent event) {
  FOnCryptoReset = std::move(event);
  InstallCipherHooks();
}

void TQORVANEngineInstance::SetOnCompress(TCompressEvent event) {
  FOnCompress = std::move(event);
  pCompressCallback hook;
  if (FOnCompress)
    hook = [this](const uint8_t* in, size_t inBytes, int level) {
      return FOnCompress(Engine(), in, inBytes, static_cast<uint8_t>(level));
    };
  FHandle->Hooks().SetCompressCallback(std::move(hook));
}

void TQORVANEngineInstance::SetOnDecompress(TDecompressEvent event) {
  FOnDecompress = std::move(event);
  pDecompressCallback hook;
  if (FOnDecompress)
    hook = [this](const uint8_t* in, size_t inBytes) { return FOnDecompress(Engine(), in, inBytes); };
  FHandle->Hooks().SetDecompressCallback(std::move(hook));
}

void TQORVANEngineInstance::SetOnTextIndexFilter(TTextIndexFilterEvent event) {
  FOnTextIndexFilter = std::move(event);
  pTextIndexFilterCallback hook;
  if (FOnTextIndexFilter)
    hook = [this](const std::string& tableName, const std::string& fieldName, std::string& textToIndex) {
      std::string text = FromCore(textToIndex);
      FOnTextIndexFilter(Engine(), FromCore(tableName), FromCore(fieldName), text);
      textToIndex = ToCore(text);
    };
  FHandle->Hooks().SetTextIndexFilterCallback(std::move(hook));
}

void TQORVANEngineInstance::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event) {
  FOnTextIndexTokenFilter = std::move(event);
  pTextIndexTokenFilterCallback hook;
  if (FOnTextIndexTokenFilter)
    hook = [this](const std::string& tableName, const std::string& fieldName, const std::string& token,
                  bool& include) {
      FOnTextIndexTokenFilter(Engine(), FromCore(tableName), FromCore(fieldName), FromCore(token), include);
    };
  FHandle->Hooks().SetTextIndexTokenFilterCallback(std::move(hook));
}

void TQORVANEngineInstance::BuildWordList(const std::string& tableName, const std::string& fieldName,
                                          const std::string& text, TQORVANStringList& wordList,
                                          const std::string& spaceChars, const std::string& includeChars,
                                          bool occurrences, bool partialWords) const {
  const std::string buffer = ToCore(text);
  FHandle->Hooks().BuildWordList(ToCore(tableName), ToCore(fieldName),
                                 reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), wordList,
                                 StrToCharSet(ToCore(spaceChars)), StrToCharSet(ToCore(includeChars)),
                                 occurrences, partialWords);
}

void TQORVANEngineInstance::GetDefaultTextIndexParams(std::vector<std::string>& stopWords,
                                                      std::string& spaceChars,
                                                      std::string& includeChars) const {
  std::vector<std::string> words;
  TCharSet space = StrToCharSet(ToCore(spaceChars));
  TCharSet include = StrToCharSet(ToCore(includeChars));
  qorvan::GetDefaultTextIndexParams(words, space, include);
  for (const std::string& word : words)
    stopWords.push_back(FromCore(word));
  spaceChars = FromCore(CharSetToStr(space));
  includeChars = FromCore(CharSetToStr(include));
}

bool TQORVANEngineInstance::IsValidLocale(int32_t localeID) const {
  return TDataEngine::IsValidLocale(localeID);
}

bool TQORVANEngineInstance::IsValidLocaleConstant(const std::string& localeConstant) const {
  return FHandle->IsValidLocaleConstant(ToCore(localeConstant));
}

int32_t TQORVANEngineInstance::ConvertLocaleConstantToID(const std::string& localeConstant) const {
  return FHandle->ConvertLocaleConstantToID(ToCore(localeConstant));
}

std::string TQORVANEngineInstance::ConvertIDToLocaleConstant(int32_t localeID) const {
  return FromCore(FHandle->ConvertIDToLocaleConstant(localeID));
}

std::vector<std::pair<std::string, int32_t>> TQORVANEngineInstance::GetLocaleNames() const {
  std::vector<std::pair<std::string, int32_t>> names = FHandle->GetLocaleNames();
  for (auto& entry : names)
    entry.first = FromCore(entry.first);
  return names;
}

} // namespace qorvan
