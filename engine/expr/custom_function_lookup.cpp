/*
 * Passes a name lookup on to the engine's hooks and returns their answer unchanged.
 */
#include "engine/expr/custom_function_lookup.h"

#include "engine/core/data_engine.h"

namespace qorvan {

const TFunctionDefinition* FindCustomFunctionDefinition(const std::string& name) {
  return DataEngine().Hooks().GetFunctionDefinitionByName(name);
}

} // namespace qorvan
