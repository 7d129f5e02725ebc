// Parameter values into the statement's parameter tokens, bounded by the parameter block.

#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// Pairs definitions with parameter tokens by position. Each slot is checked just before it is
// copied, so the tokens ahead of a rejected one already hold their new values.
uint16_t TQueryStatement::SetStatementParameters(const TStatementParameters& parameters) {
  const auto& definitions = parameters.Definitions;
  if (definitions.size() > static_cast<size_t>(kMaxStatementParameters))
    ExecuteError("A statement takes at most " + std::to_string(kMaxStatementParameters) + " parameters");
  const size_t blockSize =
      std::min(parameters.RecordBuffer.size(), static_cast<size_t>(kMaxParameterBlockSize));
  FollowMovedParameters();
  // Surplus definitions are ignored, and tokens beyond the last definition keep what they held.
  const size_t count = std::min(definitions.size(), FConstantParameters.size());
  for (size_t i = 0; i < count; ++i) {
    const TFieldDefinition* definition = definitions[i];
    const std::string number = std::to_string(i + 1);
    if (definition == nullptr)
      ExecuteError("Parameter " + number + " has no definition");
    const bool blob = definition->DataType == dtBlob;
    // A slot is one flag byte plus the data: a 4-byte value at offset 10 takes bytes 10 to 14, so
    // the block must hold at least 15.
    const size_t slot = 1 + (blob ? static_cast<size_t>(TExpToken::kParamBlobRefSize) : definition->DataSize);
    if (definition->Offset + slot > blockSize)
      ExecuteError("Parameter " + number + " lies outside the parameter block");
    const uint8_t* value = parameters.RecordBuffer.data() + definition->Offset;
    TExpToken& token = *FConstantParameters[i];
    token.DataType = definition->DataType;
    token.SubType = definition->SubType;
    // Only a flag of exactly 1 means a value is present; anything else is NULL.
    token.IsNull = value[0] != 1;
    if (!blob) {
      token.SetDataSize(definition->DataSize);
      token.DataDecimals = definition->DataDecimals;
      if (definition->DataSize > 0)
        std::memcpy(token.Value(), value + 1, definition->DataSize);
      continue;
    }
    // A BLOB slot: the 32-bit length, then the address of the bytes in this process.
    const uint32_t length = token.IsNull ? 0 : GetFixed32(value + 1);
    const uint8_t* bytes = nullptr;
    std::memcpy(&bytes, value + 5, sizeof bytes);
    // Excluding INT32_MAX itself leaves room for the memo's extra byte: the longest length,
    // 2147483646, becomes a data size of 2147483647, which still fits int32_t.
    if (length >= static_cast<uint32_t>(INT32_MAX) || (length > 0 && bytes == nullptr))
      ExecuteError("Parameter " + number + " holds an invalid BLOB value");
    const bool memo = definition->SubType == stMemo;
    // A memo's size counts its closing zero: "abc" gives 4, and a NULL or empty memo gives 1.
    token.SetDataSize(static_cast<int32_t>(length + (memo ? 1 : 0)));
    token.DataDecimals = 0;
    if (length > 0)
      std::memcpy(token.Value(), bytes, length);
    if (memo)
      token.Value()[length] = 0;
  }
  return 0;
}

} // namespace qorvan
