#pragma once

// A custom SQL function as the host declares it: its name, result type and parameter types. The
// expression parser and verifier look functions up by name among these; the evaluator calls the host
// through the engine's function hook.

#include <array>
#include <cstdint>
#include <string>

namespace qorvan {

inline constexpr size_t kMaxFunctionDefinitions = 1023;
inline constexpr size_t kMaxFunctionNameLength = 128;
inline constexpr size_t kMaxFunctionParams = 64;

struct TFunctionParamDefinition {
  uint8_t DataType = 0;
  uint8_t SubType = 0;
};

struct TFunctionDefinition {
  std::string FunctionName; // at most kMaxFunctionNameLength characters
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0; // at most kMaxFunctionParams
  std::array<TFunctionParamDefinition, kMaxFunctionParams> ParamDefinitions{};
};

} // namespace qorvan
