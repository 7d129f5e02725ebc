/*
 * Turns value texts, such as a field's default or its bounds, into the raw bytes of the field's
 * type, and sets up new records from the defaults. InitRecordDefaults clears the record, converts
 * each default into a scratch value with ConvertValueText and stores it with PutFieldValue, which
 * adds the null byte and the text rules. The CURRENT_ keywords are resolved at each conversion, so
 * the same text can give different bytes from call to call.
 */
#include "engine/os/os_system.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/convert_error.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/numbers.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_rules.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace qorvan {

namespace {

// Folds a to z in `text` alone, so `keyword` has to be given in capitals: current_date matches
// CURRENT_DATE, but not with a blank around it.
bool IsKeyword(std::string_view text, std::string_view keyword) {
  if (text.size() != keyword.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i])
      return false;
  }
  return true;
}

// The local date as a day number and the local time of day in milliseconds.
TTimeStamp LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto msecs =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  TTimeStamp stamp;
  stamp.Date = DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // 13:45:30.250 gives ((13 * 60 + 45) * 60 + 30) * 1000 + 250 = 49530250.
  stamp.Time = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(msecs);
  return stamp;
}

// Widened before multiplying, because a present-day day number times the milliseconds of a day is
// far past 32 bits; a double still holds the sum exactly.
double StampToStored(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * static_cast<double>(kMSecsPerDay) + stamp.Time;
}

// A number out of range raises the same error as a text that is no number: 70000 for a dtWord
// field fails like 'abc'.
int64_t ReadInteger(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < low || value > high)
    RaiseConvertError("'%s' is not a valid integer value", text);
  return value;
}

} // namespace

// `value` needs room for at least DataSize bytes. False means that the type takes no value from
// text, which holds for BLOBs only.
bool ConvertValueText(const TFieldDefinition& field, std::string_view text, uint8_t* value) {
  std::memset(value, 0, field.DataSize);
  switch (field.DataType) {
  case dtString: {
    const std::string source = IsKeyword(text, "CURRENT_GUID") ? NewGUIDStr() : std::string(text);
    const size_t room = field.DataSize > 0 ? field.DataSize - 1u : 0u;
    // The last byte stays zero as the terminator: with DataSize 5, 'abcdef' becomes 'abcd'.
    std::memcpy(value, source.data(), source.size() < room ? source.size() : room);
    return true;
  }
  case dtDate:
    PutInt32(value, IsKeyword(text, "CURRENT_DATE") ? LocalNow().Date
                                                    : DateTimeToTimeStamp(AnsiStrToDate(text)).Date);
    return true;
  case dtBoolean:
    PutFixed16(value, AnsiStrToBoolean(text) ? 1 : 0);
    return true;
  case dtSmallInt:
    PutInt16(value, static_cast<int16_t>(ReadInteger(text, -32768, 32767)));
    return true;
  case dtWord:
    PutFixed16(value, static_cast<uint16_t>(ReadInteger(text, 0, 65535)));
    return true;
  case dtInteger:
    PutInt32(value, static_cast<int32_t>(ReadInteger(text, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max())));
    return true;
  case dtLargeInt:
    PutInt64(value,
             ReadInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
    return true;
  case dtFloat:
    PutDouble(value, AnsiStrToFloat(text));
    return true;
  case dtBcd:
    CurrencyToBcd(AnsiStrToCurr(text), field.DataDecimals, value);
    return true;
  case dtTime:
    PutInt32(value, IsKeyword(text, "CURRENT_TIME") ? LocalNow().Time
                                                    : DateTimeToTimeStamp(AnsiStrToTime(text)).Time);
    return true;
  case dtTimeStamp: {
    TTimeStamp stamp;
    if (IsKeyword(text, "CURRENT_TIMESTAMP")) {
      stamp = LocalNow();
    } else if (IsKeyword(text, "CURRENT_DATE")) {
      stamp.Date = LocalNow().Date;
    } else if (IsKeyword(text, "CURRENT_TIME")) {
      // A time alone still needs a day in a time stamp; it gets kDateDelta and not today.
      stamp.Date = kDateDelta;
      stamp.Time = LocalNow().Time;
    } else {
      stamp = DateTimeToTimeStamp(AnsiStrToDateTime(text));
    }
    PutDouble(value, StampToStored(stamp));
    return true;
  }
  case dtBlob:
    return false;
  default:
    // Bytes and varbytes: the text's own bytes, as far as they fit.
    std::memcpy(value, text.data(), text.size() < field.DataSize ? text.size() : field.DataSize);
    return true;
  }
}

void InitRecordDefaults(const TRecordFields& fields, uint8_t* record, size_t recordSize, uint32_t localeID) {
  std::memset(record, 0, recordSize);
  std::vector<uint8_t> value;
  for (const TFieldDefinition* field : fields) {
    if (field->Default.empty() || field->DataType == dtBlob)
      continue;
    value.assign(field->DataSize + 1u, 0);
    // The result can be passed over: only a BLOB gives false, and BLOBs were skipped above.
    ConvertValueText(*field, field->Default, value.data());
    PutFieldValue(*field, record, value.data(), false, localeID);
  }
}

} // namespace qorvan
