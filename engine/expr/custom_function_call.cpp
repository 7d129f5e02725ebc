/*
 * Runs an SQL function that the host program registered. CallCustomFunction finds the definition,
 * evaluates the arguments, lets BuildParameters pack their values into one flat record with a
 * field definition for each, and hands both to the engine's CustomFunction hook. The bytes the
 * hook returns become the token's value. The order matters: packing reads the values that
 * evaluation leaves in the argument tokens.
 */
#include "engine/core/data_engine.h"
#include "engine/expr/custom_function_lookup.h"
#include "engine/expr/evaluator.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/function_groups.h"
#include "engine/runtime/locale_compare.h"
#include "engine/storage/data_file_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorvan {
namespace {

constexpr size_t kMaxParamNameLength = 60;

// A column argument gets a name such as "c_Total_2" (qualifier, column, position from 1), any
// other "Param_2". The source's table name replaces the alias when the function token has a
// DataSource and the argument's own source is a TExpRecordSource.
std::string ParamName(const TExpToken& function, const TExpToken& argument, int number) {
  std::string name;
  if (argument.TokenType == etFIELD) {
    std::string qualifier = argument.SourceAlias;
    if (function.DataSource != nullptr)
      if (auto* source = dynamic_cast<TExpRecordSource*>(argument.DataSource))
        qualifier = source->SourceTableName();
    name = qualifier + "_" + argument.FieldName + "_" + std::to_string(number);
  } else {
    name = "Param_" + std::to_string(number);
  }
  if (name.size() > kMaxParamNameLength)
    name.resize(kMaxParamNameLength);
  return name;
}

// Lays the arguments out as a record: per parameter a not-NULL flag byte followed by its value.
void BuildParameters(const TExpToken& token, int count, std::vector<TFieldDefinition>& definitions,
                     std::vector<uint8_t>& record) {
  // The first pass adds up the sizes so the record is allocated once. Values of 4 and 11 bytes
  // need 5 + 12 = 17 bytes, with flags at offsets 0 and 5.
  size_t recordSize = 0;
  for (int i = 0; i < count; ++i)
    if (const TExpToken* argument = token.GetArgumentExpToken(i))
      recordSize += static_cast<size_t>(argument->GetParamDataSize()) + 1;
  // At least one byte and one definition exist even without parameters, so the hook gets usable
  // pointers.
  record.assign(std::max<size_t>(recordSize, 1), 0);
  definitions.assign(static_cast<size_t>(std::max(count, 1)), TFieldDefinition{});
  size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    const TExpToken* argument = token.GetArgumentExpToken(i);
    if (argument == nullptr)
      continue;
    TFieldDefinition& field = definitions[static_cast<size_t>(i)];
    const int32_t size = argument->GetParamDataSize();
    field.FieldNum = static_cast<uint16_t>(i + 1);
    field.FieldName = ParamName(token, *argument, i + 1);
    field.DataType = argument->GetParamDataType();
    field.SubType = argument->GetParamSubType();
    field.DataSize = static_cast<uint16_t>(size);
    field.DataDecimals = argument->DataDecimals;
    field.Offset = static_cast<uint16_t>(offset);
    uint8_t* value = record.data() + offset + 1;
    argument->CopyParamValue(value);
    bool present = !argument->IsNull;
    // Text other than fixed char loses its trailing blanks, and text that is then empty is flagged
    // as NULL: "ab  " arrives as "ab", "   " as NULL.
    if (present && field.DataType == dtString && field.SubType != stFixedChar) {
      size_t length = strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(size));
      while (length > 0 && value[length - 1] == ' ')
        value[--length] = 0;
      present = length > 0;
    }
    record[offset] = present ? 1 : 0;
    offset += static_cast<size_t>(size) + 1;
  }
}

} // namespace

void CallCustomFunction(TExpToken& token, const TEvaluationContext& context) {
  TBooleanResultGuard normalise(token);
  // The definition is kept in the token, so later rows skip the lookup.
  if (token.FunctionDefinition == nullptr)
    token.FunctionDefinition = FindCustomFunctionDefinition(token.TokenLiteral);
  const TFunctionDefinition* definition = token.FunctionDefinition;
  if (definition == nullptr) {
    SetTokenNullZeroed(token);
    return;
  }
  const int count = definition->ParamCount;
  // Evaluation stays outside the try block, so an error in an argument reaches the caller instead
  // of turning into NULL.
  for (int i = 0; i < count; ++i)
    EvaluateArgument(token, i, context);
  std::vector<TFieldDefinition> definitions;
  std::vector<uint8_t> record;
  BuildParameters(token, count, definitions, record);
  std::string name = token.TokenLiteral;
  UpperCaseLocale(0, name);
  try {
    std::vector<uint8_t> result;
    DataEngine().Hooks().CustomFunction(name, static_cast<uint16_t>(count), definitions.data(), record.data(),
                                        token.DataType, token.SubType, result);
    if (result.empty() || result.size() > static_cast<size_t>(INT32_MAX)) { // no value the token can hold
      token.IsNull = true;
      return;
    }
    // The size is set before Value() is fetched, since the result's length is known only now.
    token.SetDataSize(static_cast<int32_t>(result.size()));
    std::memcpy(token.Value(), result.data(), result.size());
  } catch (...) {
    token.IsNull = true; // a failing host function gives NULL
  }
}

} // namespace qorvan
