/*
 * Moves one evaluated value into a result token of another type. CastExpTokenValue settles NULL
 * first, then blob results, then blob sources, and hands what remains to ConvertScalar. Copies are
 * bounded by the source's buffer as well as by its DataSize.
 */
#include "engine/expr/builtin_functions.h"
#include "engine/expr/exp_values.h"
#include "engine/runtime/value_conversion.h"

#include <algorithm>
#include <cstring>

namespace qorvan {
namespace {

void ConvertScalar(TExpToken& result, const TExpToken& source) {
  // Converted in place: work takes the source bytes in and gives the target bytes out, so the
  // source token stays as it was.
  uint8_t work[kValueBufferSize] = {};
  const int32_t sourceSize = std::max(
      0, std::min({source.DataSize(), source.ValueBufferSize(), static_cast<int32_t>(kValueBufferSize)}));
  std::memcpy(work, source.Value(), static_cast<size_t>(sourceSize));
  const int32_t targetSize = std::max(0, std::min(result.DataSize(), static_cast<int32_t>(kValueBufferSize)));
  if (!ConvertDataValue(source.DataType, static_cast<uint16_t>(sourceSize), source.DataDecimals,
                        result.DataType, static_cast<uint16_t>(targetSize), result.DataDecimals, work)) {
    SetTokenNullZeroed(result);
    return;
  }
  if (result.DataSize() <= 0)
    return;
  // Clears the whole result first, since DataSize may exceed the targetSize bytes copied next.
  std::memset(result.Value(), 0, static_cast<size_t>(result.DataSize()));
  std::memcpy(result.Value(), work, static_cast<size_t>(targetSize));
  // The last byte is kept for the terminator: a result of DataSize 10 holds at most 9 characters.
  if (result.DataType == dtString)
    result.Value()[result.DataSize() - 1] = 0;
}

} // namespace

void CastExpTokenValue(TExpToken& result, const TExpToken& source) {
  TBooleanResultGuard normalise(result);
  if (source.IsNull) {
    if (result.DataType == dtBlob)
      result.SetDataSize(1);
    SetTokenNullZeroed(result);
    return;
  }
  const int32_t sourceSize = std::max(0, std::min(source.DataSize(), source.ValueBufferSize()));
  if (result.DataType == dtBlob) {
    // A 4-byte integer cast to a memo becomes 5 bytes, the last being 0.
    const bool addTerminator =
        result.SubType == stMemo && source.DataType != dtString && source.SubType != stMemo;
    result.SetDataSize(sourceSize + (addTerminator ? 1 : 0));
    // With size 0 the terminator below would land at index -1.
    if (result.DataSize() == 0)
      return;
    std::memcpy(result.Value(), source.Value(), static_cast<size_t>(sourceSize));
    if (result.SubType == stMemo)
      result.Value()[result.DataSize() - 1] = 0;
    return;
  }
  if (source.DataType == dtBlob) {
    if (result.DataType != dtString || result.DataSize() <= 0)
      return;
    std::memcpy(result.Value(), source.Value(), static_cast<size_t>(std::min(result.DataSize(), sourceSize)));
    result.Value()[result.DataSize() - 1] = 0;
    return;
  }
  ConvertScalar(result, source);
}

} // namespace qorvan
