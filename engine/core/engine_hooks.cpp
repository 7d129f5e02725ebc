// Full-text filters, custom function definitions, triggers and the record error handler.

#include "engine/core/engine_hooks.h"

#include "engine/core/data_session.h"
#include "engine/runtime/locale_compare.h"

namespace qorvan {
namespace {

// Marks a session as inside the engine for the time of a host hook, and clears the mark afterwards,
// also on failure, when it was clear before.
class TInsideEngineMark {
public:
  // A null session counts as already inside, so FWasInside is true and neither the constructor nor
  // the destructor touches the pointer. When one hook leads to another on the same session, the
  // inner mark finds the flag set and leaves it alone; the outermost mark clears it.
  explicit TInsideEngineMark(TDataSession* session)
      : FSession(session), FWasInside(session == nullptr || session->InsideEngine()) {
    if (!FWasInside)
      FSession->SetInsideEngine(true);
  }
  ~TInsideEngineMark() {
    if (!FWasInside)
      FSession->SetInsideEngine(false);
  }
  // A copy would run the destructor a second time and could clear the flag while the hook is still
  // running.
  TInsideEngineMark(const TInsideEngineMark&) = delete;
  TInsideEngineMark& operator=(const TInsideEngineMark&) = delete;

private:
  TDataSession* FSession;
  bool FWasInside;
};

} // namespace
std::string TEngineHooks::TextIndexFilter(const std::string& tableName, const std::string& fieldName,
                                          const std::string& text) const {
  if (!FTextIndexFilter)
    return text;
  try {
    // The hook edits a copy, so one that throws halfway leaves the caller's text whole for the
    // fallback.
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
    // The hook may have set `include` to false before it threw; the word is indexed all the same.
    include = true;
  }
}

void TEngineHooks::LoadFunctionDefinitions() {
  // Emptied first, so that a missing or throwing hook leaves no definitions rather than the old
  // ones. Pointers returned earlier by the two lookups are invalid from here on.
  FFunctionDefinitions.clear();
  if (!FGetFunctions)
    return;
  std::vector<TFunctionDefinition> definitions = FGetFunctions();
  // Surplus definitions are dropped from the end. The limit also keeps the size within the
  // uint16_t that FunctionCount returns.
  if (definitions.size() > kMaxFunctionDefinitions)
    definitions.resize(kMaxFunctionDefinitions);
  for (TFunctionDefinition& definition : definitions) {
    // An overlong name is cut, not refused, and the lookup by name compares whole names: such a
    // function is found by its shortened name only.
    if (definition.FunctionName.size() > kMaxFunctionNameLength)
      definition.FunctionName.resize(kMaxFunctionNameLength);
    if (definition.ParamCount > kMaxFunctionParams)
      definition.ParamCount = kMaxFunctionParams;
  }
  FFunctionDefinitions = std::move(definitions);
}

const TFunctionDefinition* TEngineHooks::GetFunctionDefinitionByPos(uint16_t functionIndex) const {
  // Positions start at 1: with three definitions, 3 gives element 2, while 0 and 4 give null.
  if (functionIndex == 0 || functionIndex > FFunctionDefinitions.size())
    return nullptr;
  return &FFunctionDefinitions[functionIndex - 1];
}

const TFunctionDefinition* TEngineHooks::GetFunctionDefinitionByName(const std::string& name) const {
  // A linear scan in the host's order, so of two names that differ only in case the earlier
  // definition wins.
  for (const TFunctionDefinition& definition : FFunctionDefinitions)
    if (CompareTextIgnoreCase(definition.FunctionName, name) == 0)
      return &definition;
  return nullptr;
}

void TEngineHooks::CustomFunction(const std::string& functionName, uint16_t inParamCount,
                                  const TFieldDefinition* inParamDefinitions, const uint8_t* inRecordBuffer,
                                  uint8_t resultDataType, uint8_t resultSubType,
                                  std::vector<uint8_t>& result) const {
  // Without a hook the caller gets an empty result, never bytes left from an earlier call.
  result.clear();
  if (FFunction)
    FFunction(functionName, inParamCount, inParamDefinitions, inRecordBuffer, resultDataType, resultSubType,
              result);
}

void TEngineHooks::Trigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                           TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                           const uint8_t* oldRecordBuffer) const {
  if (!FTrigger)
    return;
  // Made after the hook test, so a session without a trigger hook is never marked. If the hook
  // throws, the mark's destructor restores the flag while the exception passes on.
  TInsideEngineMark mark(session);
  FTrigger(triggerType, session, directory, cursor, recordNumber, recordBuffer, oldRecordBuffer);
}

void TEngineHooks::Error(uint8_t errorType, TDataSession* session, TDataDirectory* directory,
                         TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                         const std::exception& error, uint8_t& response) const {
  if (!FError)
    return;
  // The hook answers through `response`; without a hook it keeps the value the caller gave it.
  TInsideEngineMark mark(session);
  FError(errorType, session, directory, cursor, recordNumber, recordBuffer, error, response);
}

void TEngineHooks::TransactionTrigger(uint8_t triggerType, TDataSession* session, TDataDirectory* directory,
                                      const std::vector<std::string>& tables) const {
  if (!FTransactionTrigger)
    return;
  TInsideEngineMark mark(session);
  FTransactionTrigger(triggerType, session, directory, tables);
}

void TEngineHooks::SQLTrigger(TDataSession* session, TDataDirectory* directory, uint8_t statementType,
                              const std::string& sql, double executionTime, int32_t rowsAffected) const {
  if (!FSQLTrigger)
    return;
  // Held until the hook returns, as for the record triggers.
  TInsideEngineMark mark(session);
  FSQLTrigger(session, directory, statementType, sql, executionTime, rowsAffected);
}

} // namespace qorvan
