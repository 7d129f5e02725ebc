#pragma once

// The engine's host-registered SQL functions as the expression code finds them. Kept apart so the
// expression files need not see the engine object's headers.

#include "engine/runtime/function_definition.h"

#include <string>

namespace qorvan {

// The engine's definition of that name (compared ignoring case); nullptr when the host registered none.
const TFunctionDefinition* FindCustomFunctionDefinition(const std::string& name);

} // namespace qorvan
