// The engine's calls for the program's SQL functions and for the SQL trigger, turned into the engine
// component's events.

#include "engine/components/engine_instance.h"
#include "engine/components/event_wrappers.h"
#include "engine/components/query_params.h"
#include "engine/core/data_engine.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/value_conversion.h"
#include "engine/runtime/value_normalise.h"
#include "engine/storage/field_value_rules.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

using platform::TVariant;
using platform::TVarType;

namespace {

// Writes the bytes of `value` at the start of the buffer, which must hold at least sizeof(T)
// bytes. Callers name T explicitly because its width has to agree with the source size they
// report.
template <typename T> void Put(std::vector<uint8_t>& buffer, T value) {
  std::memcpy(buffer.data(), &value, sizeof value);
}

// The record the arguments were laid out in reaches as far as its last slot.
size_t ArgumentBufferSize(uint16_t count, const TFieldDefinition* definitions) {
  // The furthest slot end counts, not the last definition, so the definitions may come in any
  // order. A slot at offset 0 with 4 bytes ends at 5 and one at offset 5 with 8 bytes ends at 14,
  // which gives 14. No arguments give 0.
  size_t size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const TFieldDefinition& field = definitions[i];
    const size_t slot =
        field.DataType == dtBlob ? static_cast<size_t>(TParamBlock::kBlobRefSize) : field.DataSize;
    size = std::max(size, static_cast<size_t>(field.Offset) + 1 + slot);
  }
  return size;
}

// A function's result in the engine's value form for its declared type; empty for NULL.
std::vector<uint8_t> PackFunctionResult(const TVariant& value, uint8_t resultType, uint8_t resultSubType) {
  if (value.IsClear())
    return {};
  const bool isText = value.Type() == TVarType::varString || value.Type() == TVarType::varBytes;
  // Bytes stay as they are, and so does a string meant for a BLOB that is not a memo; converting
  // it with ToCore could change binary content.
  const std::string core = !isText                                           ? std::string()
                           : value.Type() == TVarType::varBytes              ? value.RawBytes()
                           : resultType == dtBlob && resultSubType != stMemo ? value.RawBytes()
                                                                             : ToCore(value.AsString());
  // BLOBs and long texts skip the conversion below and keep their full length. The limit is
  // compared with the length after ToCore. A number or date returned for a BLOB function gives an
  // empty result.
  if (resultType == dtBlob || (resultType == dtString && isText && core.size() > kMaxInlineParamText)) {
    if (!isText)
      return {};
    std::vector<uint8_t> bytes(core.begin(), core.end());
    // Text carries a closing zero byte and other BLOBs do not: three bytes of content become 4 as
    // a memo and stay 3 otherwise.
    if (resultType == dtString || resultSubType == stMemo)
      bytes.push_back(0);
    return bytes;
  }
  // The value by its own type, then converted to the declared one.
  const int32_t targetSize = GetDataTypeValueSize(resultType, resultSubType);
  if (targetSize <= 0)
    return {};
  // ConvertDataValue works in place, so the buffer must hold the larger of source and target. The
  // extra 1 is for the zero written after a string.
  std::vector<uint8_t> buffer(
      std::max<size_t>({kValueBufferSize, core.size() + 1, static_cast<size_t>(targetSize)}));
  uint8_t sourceType = 0;
  uint16_t sourceSize = 0;
  switch (value.Type()) {
  case TVarType::varSmallint:
  case TVarType::varByte:
    Put<int16_t>(buffer, static_cast<int16_t>(value.AsInteger()));
    sourceType = dtSmallInt, sourceSize = 2;
    break;
  case TVarType::varInteger:
    Put<int32_t>(buffer, value.AsInteger());
    sourceType = dtInteger, sourceSize = 4;
    break;
  case TVarType::varSingle:
  case TVarType::varDouble:
    Put<double>(buffer, value.AsFloat());
    sourceType = dtFloat, sourceSize = 8;
    break;
  case TVarType::varCurrency:
    CurrencyToBcd(value.AsCurrency(), 4, buffer.data());
    sourceType = dtBcd, sourceSize = 34;
    break;
  case TVarType::varDate: {
    const TTimeStamp stamp = DateTimeToTimeStamp(value.AsDateTime());
    // A single count of milliseconds: day 2 at 01:00 gives 2 * 86,400,000 + 3,600,000 =
    // 176,400,000. The product is formed in double because present-day dates would overflow 32
    // bits.
    Put<double>(buffer, static_cast<double>(stamp.Date) * static_cast<double>(kMSecsPerDay) + stamp.Time);
    sourceType = dtTimeStamp, sourceSize = 8;
    break;
  }
  case TVarType::varBoolean:
    Put<uint16_t>(buffer, NormalizeBoolean(value.AsBoolean() ? 1 : 0));
    sourceType = dtBoolean, sourceSize = 2;
    break;
  case TVarType::varInt64:
    Put<int64_t>(buffer, value.AsInt64());
    sourceType = dtLargeInt, sourceSize = 8;
    break;
  case TVarType::varString:
    std::memcpy(buffer.data(), core.data(), core.size());
    buffer[core.size()] = 0;
    sourceType = dtString, sourceSize = static_cast<uint16_t>(core.size() + 1);
    break;
  default:
    return {};
  }
  if (!ConvertDataValue(sourceType, sourceSize, 4, resultType, static_cast<uint16_t>(targetSize), 4,
                        buffer.data()))
    return {};
  size_t size = static_cast<size_t>(targetSize);
  // The search stops one byte before the end, so the size cannot exceed targetSize. For a text of
  // 3 bytes and a target of 256, 4 bytes are returned.
  if (resultType == dtString) // sized to the text, not to the largest string
    size = strnlen(reinterpret_cast<const char*>(buffer.data()), size - 1) + 1;
  return std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

} // namespace

void TQORVANEngineInstance::InstallFunctionHooks() {
  TEngineHooks& hooks = FHandle->Hooks();
  // The callbacks capture `this`, so they must not be called once this instance is gone.
  hooks.SetGetCustomFunctionsCallback([this] { return FFunctions.BuildFunctionDefinitions(); });
  hooks.SetCustomFunctionCallback([this](const std::string& functionName, uint16_t inParamCount,
                                         const TFieldDefinition* inParamDefinitions,
                                         const uint8_t* inRecordBuffer, uint8_t resultDataType,
                                         uint8_t resultSubType, std::vector<uint8_t>& result) {
    // The event is tested at each call, so a handler assigned after installation counts. Without
    // one, `result` stays as the caller passed it.
    if (!OnCustomFunction)
      return;
    TQORVANParams params;
    TStatementParameters block;
    // The block points at the engine's definitions and record without copying them; both have to
    // stay valid until UnpackParamBlock returns.
    for (uint16_t i = 0; i < inParamCount; ++i)
      block.Definitions.push_back(&inParamDefinitions[i]);
    block.RecordBuffer =
        std::span<const uint8_t>(inRecordBuffer, ArgumentBufferSize(inParamCount, inParamDefinitions));
    params.UnpackParamBlock(block);
    TVariant value;
    OnCustomFunction(Engine(), FromCore(functionName), params, value);
    result = PackFunctionResult(value, resultDataType, resultSubType);
  });
  hooks.SetSQLTriggerCallback([this](TDataSession* session, TDataDirectory* directory, uint8_t statementType,
                                     const std::string& sql, double executionTime, int32_t rowsAffected) {
    if (!SQLTrigger)
      return;
    // The session comes first because the directory is looked up through it. For a null session
    // both components are null, and the handler is still called.
    TQORVANSession* sessionComponent = EventSession(session);
    TQORVANDatabase* database = EventDatabase(sessionComponent, directory);
    // A failure here reaches the statement, which raises it as its SQL trigger error.
    SQLTrigger(Engine(), sessionComponent, database, StatementTypeToSQLStatementType(statementType),
               FromCore(sql), executionTime, rowsAffected);
  });
}

} // namespace qorvan
