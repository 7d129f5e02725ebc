#pragma once

// The engine's calls into its host: cipher, compression, full-text filters, custom SQL functions,
// record, transaction and SQL triggers and the record error handler. The host (the component layer)
// installs each hook with its Set...Callback; an empty function removes it. Without a hook the engine
// uses its own behaviour: Blowfish for the cipher, zlib for compression, no filtering, no functions, no
// triggers.
//
// Hooks are installed while the engine is switched off and called on the thread that runs the engine
// operation; no engine-wide lock is held during a call. Exceptions of the trigger, error, SQL trigger
// and custom-function hooks pass to the caller; those of the full-text hooks are swallowed.

#include "engine/runtime/char_set.h"
#include "engine/runtime/function_definition.h"
#include "engine/runtime/locale_string_list.h"
#include "engine/storage/data_file_format.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;
class TDataDirectory;
class TDataCursor;

// Key data of one key, of the cipher's making; belongs to the key's owner and one thread at a time.
// A host cipher derives its own key data from this.
class TCryptoData {
public:
  virtual ~TCryptoData() = default;
};

using pCryptoInitCallback = std::function<std::unique_ptr<TCryptoData>(const uint8_t* key, size_t keyLength)>;
using pEncryptBlockCallback = std::function<void(TCryptoData& data, uint8_t* block)>;
using pDecryptBlockCallback = std::function<void(TCryptoData& data, uint8_t* block)>;
using pCryptoResetCallback = std::function<void(TCryptoData& data)>;
// Failure is an exception; the engine turns any into error 15001 or 15002.
using pCompressCallback = std::function<std::vector<uint8_t>(const uint8_t* in, size_t inBytes, int level)>;
using pDecompressCallback = std::function<std::vector<uint8_t>(const uint8_t* in, size_t inBytes)>;
using pTextIndexFilterCallback =
    std::function<void(const std::string& tableName, const std::string& fieldName, std::string& textToIndex)>;
using pTextIndexTokenFilterCallback = std::function<void(
    const std::string& tableName, const std::string& fieldName, const std::string& token, bool& include)>;
// Returns the host's function definitions; the engine keeps at most kMaxFunctionDefinitions.
using pGetFunctionsCallback = std::function<std::vector<TFunctionDefinition>()>;
// Computes a custom function's value. The result bytes are sized as the hook decides.
using pFunctionCallback =
    std::function<void(const std::string& functionName, uint16_t inParamCount,
                       const TFieldDefinition* inParamDefinitions, const uint8_t* inRecordBuffer,
                       uint8_t resultDataType, uint8_t resultSubType, std::vector<uint8_t>& result)>;
using pTriggerCallback = std::function<void(
    uint8_t triggerType, TDataSession* session, TDataDirectory* directory, TDataCursor* cursor,
    int32_t recordNumber, uint8_t* recordBuffer, const uint8_t* oldRecordBuffer)>;
using pErrorCallback = std::function<void(uint8_t errorType, TDataSession* session, TDataDirectory* directory,
                                          TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                                          const std::exception& error, uint8_t& response)>;
using pTransactionTriggerCallback =
    std::function<void(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                       const std::vector<std::string>& tables)>;
using pSQLTriggerCallback =
    std::function<void(TDataSession* session, TDataDirectory* directory, uint8_t statementType,
                       const std::string& sql, double executionTime, int32_t rowsAffected)>;

class TEngineHooks {
public:
  void SetCryptoInitCallback(pCryptoInitCallback callback) { FCryptoInit = std::move(callback); }
  void SetEncryptBlockCallback(pEncryptBlockCallback callback) { FEncryptBlock = std::move(callback); }
  void SetDecryptBlockCallback(pDecryptBlockCallback callback) { FDecryptBlock = std::move(callback); }
  void SetCryptoResetCallback(pCryptoResetCallback callback) { FCryptoReset = std::move(callback); }
  void SetCompressCallback(pCompressCallback callback) { FCompress = std::move(callback); }
  void SetDecompressCallback(pDecompressCallback callback) { FDecompress = std::move(callback); }
  void SetTextIndexFilterCallback(pTextIndexFilterCallback callback) {
    FTextIndexFilter = std::move(callback);
  }
  void SetTextIndexTokenFilterCallback(pTextIndexTokenFilterCallback callback) {
    FTextIndexTokenFilter = std::move(callback);
  }
  void SetGetCustomFunctionsCallback(pGetFunctionsCallback callback) { FGetFunctions = std::move(callback); }
  void SetCustomFunctionCallback(pFunctionCallback callback) { FFunction = std::move(callback); }
  void SetTriggerCallback(pTriggerCallback callback) { FTrigger = std::move(callback); }
  void SetErrorCallback(pErrorCallback callback) { FError = std::move(callback); }
  // Answers whether the record trigger and error callbacks would hand anything to the host; a host
  // that installs them once for events it may not have can say so. Without it a set callback counts.
  void SetRecordEventsWantedCallback(std::function<bool()> wanted) {
    FRecordEventsWanted = std::move(wanted);
  }
  void SetTransactionTriggerCallback(pTransactionTriggerCallback callback) {
    FTransactionTrigger = std::move(callback);
  }
  void SetSQLTriggerCallback(pSQLTriggerCallback callback) { FSQLTrigger = std::move(callback); }

  // ---- Cipher ----
  // Key data for `keyLength` bytes of `key` (a 16-byte MD5 digest everywhere in the engine): the
  // hook's, else Blowfish key data with a zero chaining value.
  std::unique_ptr<TCryptoData> CryptoInit(const uint8_t* key, size_t keyLength) const;
  // One 8-byte block in place; without hooks Blowfish in chaining mode (the chaining value advances).
  void EncryptBlock(TCryptoData& data, uint8_t* block) const;
  void DecryptBlock(TCryptoData& data, uint8_t* block) const;
  // The chaining value back to its initial value.
  void CryptoReset(TCryptoData& data) const;
  // The whole 8-byte blocks of a buffer, in place (a shorter tail stays), then CryptoReset, also when
  // a block fails.
  void Encrypt(TCryptoData& data, uint8_t* buffer, size_t bufferSize) const;
  void Decrypt(TCryptoData& data, uint8_t* buffer, size_t bufferSize) const;

  // ---- Compression ----
  // One finished zlib stream of the input at `level` (the hook's form when installed). Raises error
  // 15001 on any failure.
  std::vector<uint8_t> Compress(const uint8_t* in, size_t inBytes, int level) const;
  // The inflated stream (the hook's when installed). Raises 15002 on any failure, on a stream that
  // stops before its end, and on an output larger than maxOutBytes (at most 2,147,483,647). Callers
  // that know how large the output can be pass that, so a hostile stream is refused before it grows.
  std::vector<uint8_t> Decompress(const uint8_t* in, size_t inBytes, size_t maxOutBytes = INT32_MAX) const;

  // ---- Full text ----
  // The text to index: the hook's replacement, else (also when the hook raises) the text itself.
  std::string TextIndexFilter(const std::string& tableName, const std::string& fieldName,
                              const std::string& text) const;
  // Whether a word goes into the index: the hook's answer, true without a hook or when it raises.
  // `include` is passed to the hook as it stands.
  void TextIndexTokenFilter(const std::string& tableName, const std::string& fieldName,
                            const std::string& token, bool& include) const;

  // Splits `size` bytes of text into full-text words and fills `wordList` (cleared first; its locale and
  // duplicate setting are the caller's). Bytes in `spaceChars` separate words ("*" does not when
  // partialWords is set); bytes in `includeChars` (and "*" with partialWords) make up words; any other
  // byte is dropped and the word goes on. A word keeps its first 61 characters. Each word the token
  // filter lets through is added with, as its object, the number of its occurrences (at most 65,535)
  // when `occurrences` is set, else the 0-based position of its first character in the text.
  void BuildWordList(const std::string& tableName, const std::string& fieldName, const uint8_t* buffer,
                     size_t size, TLocaleStringList& wordList, const TCharSet& spaceChars,
                     const TCharSet& includeChars, bool occurrences, bool partialWords) const;

  // ---- Custom functions ----
  // Asks the get-functions hook for the definitions (none without it), keeping at most 1023.
  void LoadFunctionDefinitions();
  void FreeFunctionDefinitions() { FFunctionDefinitions.clear(); }
  uint16_t FunctionCount() const { return static_cast<uint16_t>(FFunctionDefinitions.size()); }
  // The definition at a position from 1; null for 0 or past FunctionCount.
  const TFunctionDefinition* GetFunctionDefinitionByPos(uint16_t functionIndex) const;
  // The first definition whose name equals `name` without regard to case; null when absent.
  const TFunctionDefinition* GetFunctionDefinitionByName(const std::string& name) const;
  // Clears `result`, then calls the function hook when one is installed.
  void CustomFunction(const std::string& functionName, uint16_t inParamCount,
                      const TFieldDefinition* inParamDefinitions, const uint8_t* inRecordBuffer,
                      uint8_t resultDataType, uint8_t resultSubType, std::vector<uint8_t>& result) const;

  // ---- Triggers and record errors (nothing without their hook) ----
  // Whether Trigger or Error may run code of the host for a record write.
  bool RecordEventsWanted() const {
    if (!FTrigger && !FError)
      return false;
    return !FRecordEventsWanted || FRecordEventsWanted();
  }
  void Trigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory, TDataCursor* cursor,
               int32_t recordNumber, uint8_t* recordBuffer, const uint8_t* oldRecordBuffer) const;
  void Error(uint8_t errorType, TDataSession* session, TDataDirectory* directory, TDataCursor* cursor,
             int32_t recordNumber, uint8_t* recordBuffer, const std::exception& error,
             uint8_t& response) const;
  void TransactionTrigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                          const std::vector<std::string>& tables) const;
  void SQLTrigger(TDataSession* session, TDataDirectory* directory, uint8_t statementType,
                  const std::string& sql, double executionTime, int32_t rowsAffected) const;

private:
  pCryptoInitCallback FCryptoInit;
  pEncryptBlockCallback FEncryptBlock;
  pDecryptBlockCallback FDecryptBlock;
  pCryptoResetCallback FCryptoReset;
  pCompressCallback FCompress;
  pDecompressCallback FDecompress;
  pTextIndexFilterCallback FTextIndexFilter;
  pTextIndexTokenFilterCallback FTextIndexTokenFilter;
  pGetFunctionsCallback FGetFunctions;
  pFunctionCallback FFunction;
  pTriggerCallback FTrigger;
  pErrorCallback FError;
  std::function<bool()> FRecordEventsWanted;
  pTransactionTriggerCallback FTransactionTrigger;
  pSQLTriggerCallback FSQLTrigger;
  std::vector<TFunctionDefinition> FFunctionDefinitions;
};

} // namespace qorvan
