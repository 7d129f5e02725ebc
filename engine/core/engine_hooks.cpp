// Full-text filters, custom function definitions, triggers and the record error handler.

#include "engine/core/engine_hooks.h"

#include "engine/core/locale_compare.h"

namespace qorvan {
std::string TEngineHooks::TextIndexFilter(const std::string& tableName, const std::string& fieldName,
                                          const std::string& text) const {
  if (!FTextIndexFilter)
    return text;
  try {
    std::string filtered = text;
    FTextIndexFilter(tableName, fieldName, filtered);
    return filtered;
  } catch (...) {
    return text;
  }
}

void TEngineHooks::TextIndexTokenFilter(const std::string& tableName, const std::string& fieldName,
                                        const std::string& token, bool& include) const {
  if (!FTextIndexTokenFilter) {
    include = true;
    return;
  }
  try {
    FTextIndexTokenFilter(tableName, fieldName, token, include);
  } catch (...) {
    include = true;
  }
}

void TEngineHooks::LoadFunctionDefinitions() {
  FFunctionDefinitions.clear();
  if (!FGetFunctions)
    return;
  std::vector<TFunctionDefinition> definitions = FGetFunctions();
  if (definitions.size() > kMaxFunctionDefinitions)
    definitions.resize(kMaxFunctionDefinitions);
  for (TFunctionDefinition& definition : definitions) {
    if (definition.FunctionName.size() > kMaxFunctionNameLength)
      definition.FunctionName.resize(kMaxFunctionNameLength);
    if (definition.ParamCount > kMaxFunctionParams)
      definition.ParamCount = kMaxFunctionParams;
  }
  FFunctionDefinitions = std::move(definitions);
}

const TFunctionDefinition* TEngineHooks::GetFunctionDefinitionByPos(uint16_t functionIndex) const {
  if (functionIndex == 0 || functionIndex > FFunctionDefinitions.size())
    return nullptr;
  return &FFunctionDefinitions[functionIndex - 1];
}

const TFunctionDefinition* TEngineHooks::GetFunctionDefinitionByName(const std::string& name) const {
  for (const TFunctionDefinition& definition : FFunctionDefinitions)
    if (CompareTextIgnoreCase(definition.FunctionName, name) == 0)
      return &definition;
  return nullptr;
}

void TEngineHooks::CustomFunction(const std::string& functionName, uint16_t inParamCount,
                                  const TFieldDefinition* inParamDefinitions, const uint8_t* inRecordBuffer,
                                  uint8_t resultDataType, uint8_t resultSubType,
                                  std::vector<uint8_t>& result) const {
  result.clear();
  if (FFunction)
    FFunction(functionName, inParamCount, inParamDefinitions, inRecordBuffer, resultDataType, resultSubType,
              result);
}

void TEngineHooks::Trigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                           TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                           const uint8_t* oldRecordBuffer) const {
  if (FTrigger)
    FTrigger(triggerType, session, directory, cursor, recordNumber, recordBuffer, oldRecordBuffer);
}

void TEngineHooks::Error(uint8_t errorType, TDataSession* session, TDataDirectory* directory,
                         TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                         const std::exception& error, uint8_t& response) const {
  if (FError)
    FError(errorType, session, directory, cursor, recordNumber, recordBuffer, error, response);
}

void TEngineHooks::TransactionTrigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                                      const std::vector<std::string>& tables) const {
  if (FTransactionTrigger)
    FTransactionTrigger(triggerType, session, directory, tables);
}

void TEngineHooks::SQLTrigger(TDataSession* session, TDataDirectory* directory, uint8_t statementType,
                              const std::string& sql, double executionTime, int32_t rowsAffected) const {
  if (FSQLTrigger)
    FSQLTrigger(session, directory, statementType, sql, executionTime, rowsAffected);
}

} // namespace qorvan
