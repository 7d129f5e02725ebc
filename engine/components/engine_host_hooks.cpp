// The engine component's host hooks (cipher, compression, full-text filters) and its full-text and
// locale services. Each hook event, while set, is the engine's hook; texts cross as UTF-8 on the
// component side and as the engine's 8-bit text on the core side.

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/core/data_engine.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/text_index_params.h"

namespace qorvan {

// The engine keeps key data made by the cipher (session passwords, open tables): a cipher changed
// under it would hand one cipher's key data to another. The four events therefore change only while
// the engine is inactive, when no key data exists.

void TQORVANEngineInstance::SetOnCryptoInit(TCryptoInitEvent event) {
  // Checked before anything is stored, so a refused change leaves both the event and the installed
  // hook as they were.
  CheckInactive();
  FOnCryptoInit = std::move(event);
  // Stays empty when the event is cleared. Installing the empty hook removes the earlier one,
  // which would otherwise go on calling an event that is no longer set.
  pCryptoInitCallback hook;
  // The hook captures this instance and reads the event at call time, so it must not outlive the
  // instance; the destructor takes it out again.
  if (FOnCryptoInit)
    hook = [this](const uint8_t* key, size_t keyLength) { return FOnCryptoInit(Engine(), key, keyLength); };
  FHandle->Hooks().SetCryptoInitCallback(std::move(hook));
}

// The block is handed over as a plain pointer and nothing is returned, so the event has to change
// the bytes in place.
void TQORVANEngineInstance::SetOnEncryptBlock(TEncryptBlockEvent event) {
  CheckInactive();
  FOnEncryptBlock = std::move(event);
  pEncryptBlockCallback hook;
  if (FOnEncryptBlock)
    hook = [this](TCryptoData& data, uint8_t* block) { FOnEncryptBlock(Engine(), data, block); };
  FHandle->Hooks().SetEncryptBlockCallback(std::move(hook));
}

// Each cipher event replaces just its own hook; nothing here checks that the four are set
// together, so whoever sets one must see to the others.
void TQORVANEngineInstance::SetOnDecryptBlock(TDecryptBlockEvent event) {
  CheckInactive();
  FOnDecryptBlock = std::move(event);
  pDecryptBlockCallback hook;
  if (FOnDecryptBlock)
    hook = [this](TCryptoData& data, uint8_t* block) { FOnDecryptBlock(Engine(), data, block); };
  FHandle->Hooks().SetDecryptBlockCallback(std::move(hook));
}

void TQORVANEngineInstance::SetOnCryptoReset(TCryptoResetEvent event) {
  CheckInactive();
  FOnCryptoReset = std::move(event);
  // As with the other events, a null event ends in an empty hook and not in one that does nothing.
  pCryptoResetCallback hook;
  if (FOnCryptoReset)
    hook = [this](TCryptoData& data) { FOnCryptoReset(Engine(), data); };
  FHandle->Hooks().SetCryptoResetCallback(std::move(hook));
}

// Has no inactive check, unlike the cipher events, so the hook is replaced even while the engine
// runs.
void TQORVANEngineInstance::SetOnCompress(TCompressEvent event) {
  FOnCompress = std::move(event);
  pCompressCallback hook;
  if (FOnCompress)
    hook = [this](const uint8_t* in, size_t inBytes, int level) {
      // The engine's int level is narrowed to one byte: 6 arrives as 6, but 256 would arrive as 0.
      return FOnCompress(Engine(), in, inBytes, static_cast<uint8_t>(level));
    };
  FHandle->Hooks().SetCompressCallback(std::move(hook));
}

// Works like SetOnCompress, without a level. The event must be able to read what the compress
// event wrote.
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
      // The event edits a UTF-8 copy that is written back only after it returns, so an event that
      // throws leaves the engine's text as it was.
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
      // The texts are converted copies, but include is the engine's own flag: an event that does
      // not touch it keeps the engine's choice for the token.
      FOnTextIndexTokenFilter(Engine(), FromCore(tableName), FromCore(fieldName), FromCore(token), include);
    };
  FHandle->Hooks().SetTextIndexTokenFilterCallback(std::move(hook));
}

void TQORVANEngineInstance::BuildWordList(const std::string& tableName, const std::string& fieldName,
                                          const std::string& text, TQORVANStringList& wordList,
                                          const std::string& spaceChars, const std::string& includeChars,
                                          bool occurrences, bool partialWords) const {
  // Kept in a local because the call below takes a pointer into its bytes. The size is that of the
  // converted 8-bit text, which can differ from the UTF-8 length.
  const std::string buffer = ToCore(text);
  FHandle->Hooks().BuildWordList(ToCore(tableName), ToCore(fieldName),
                                 reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), wordList,
                                 StrToCharSet(ToCore(spaceChars)), StrToCharSet(ToCore(includeChars)),
                                 occurrences, partialWords);
}

// The two character texts go both ways: they seed the sets and are overwritten with the result.
// Stop words are appended, so a vector that already holds words keeps them.
void TQORVANEngineInstance::GetDefaultTextIndexParams(std::vector<std::string>& stopWords,
                                                      std::string& spaceChars,
                                                      std::string& includeChars) const {
  std::vector<std::string> words;
  // The core works on character sets, so the texts are turned into sets first and back into texts
  // at the end.
  TCharSet space = StrToCharSet(ToCore(spaceChars));
  TCharSet include = StrToCharSet(ToCore(includeChars));
  qorvan::GetDefaultTextIndexParams(words, space, include);
  for (const std::string& word : words)
    stopWords.push_back(FromCore(word));
  spaceChars = FromCore(CharSetToStr(space));
  includeChars = FromCore(CharSetToStr(include));
}

bool TQORVANEngineInstance::IsValidLocale(int32_t localeID) const {
  // A static check that needs no engine state, so it does not go through the handle as the other
  // locale calls do.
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
  // A copy of the core's list, so the names can be converted in place; the locale IDs pass through
  // unchanged.
  std::vector<std::pair<std::string, int32_t>> names = FHandle->GetLocaleNames();
  for (auto& entry : names)
    entry.first = FromCore(entry.first);
  return names;
}

} // namespace qorvan
