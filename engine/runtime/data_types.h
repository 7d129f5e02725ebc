#pragma once

// The engine's data type and subtype codes. They are stored as single bytes in field definitions,
// expression tokens, parameter blocks and wire frames, so they are plain byte constants rather than an
// enumeration. Value encoding that goes with each type (in record buffers and value buffers):
//   string     zero-terminated 8-bit text
//   date       32-bit day number, day 1 = 1 January 0001
//   BLOB       a BLOB handle of the record buffer
//   boolean    16-bit 0 or 1 (readers normalise other values with NormalizeBoolean)
//   smallint   16-bit signed;  word 16-bit unsigned;  integer 32-bit signed;  largeint 64-bit signed
//   float      64-bit IEEE double (money is a float with the money subtype)
//   BCD        the 34-byte decimal record
//   bytes, varbytes  raw bytes
//   time       32-bit milliseconds since midnight
//   timestamp  64-bit double: day number × 86,400,000 + milliseconds of the day

#include <cstdint>

namespace qorvan {

constexpr uint8_t dtUnknown = 0;
constexpr uint8_t dtString = 1;
constexpr uint8_t dtDate = 2;
constexpr uint8_t dtBlob = 3;
constexpr uint8_t dtBoolean = 4;
constexpr uint8_t dtSmallInt = 5;
constexpr uint8_t dtInteger = 6;
constexpr uint8_t dtFloat = 7;
constexpr uint8_t dtBcd = 8;
constexpr uint8_t dtBytes = 9;
constexpr uint8_t dtTime = 10;
constexpr uint8_t dtTimeStamp = 11;
constexpr uint8_t dtWord = 12;
constexpr uint8_t dtVarBytes = 15;
constexpr uint8_t dtLargeInt = 18;

constexpr uint8_t stPlain = 0;
constexpr uint8_t stMoney = 21;
constexpr uint8_t stMemo = 22;
constexpr uint8_t stBinary = 23;
constexpr uint8_t stFormattedMemo = 24;
constexpr uint8_t stGraphic = 26;
constexpr uint8_t stAutoInc = 29;
constexpr uint8_t stFixedChar = 31;
constexpr uint8_t stWideChar = 32;
constexpr uint8_t stLongMemo = 33;
constexpr uint8_t stGuid = 50;

// A string field's character case, applied to every value written.
constexpr uint8_t ccNoChange = 0;
constexpr uint8_t ccLower = 1;
constexpr uint8_t ccUpper = 2;

// Size of the decimal (BCD) value record in bytes.
constexpr int kBcdValueSize = 34;

// True for the codes above that name a data type (dtUnknown and gaps such as 13 are not types).
constexpr bool IsDataTypeCode(uint8_t code) {
  return (code >= dtString && code <= dtWord) || code == dtVarBytes || code == dtLargeInt;
}

} // namespace qorvan
