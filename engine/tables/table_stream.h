#pragma once

// The table stream: a self-describing buffer of a cursor's records (TDataCursor::SaveToStream and
// LoadFromStream). Integers are little-endian.
//
//   signature (16, the engine's signature digest) | version (8, the writing engine's version times
//   10,000) | field count (2, at most 1,024)
//   per field: data type (1) | data size (2; 1 in streams below version 4.02) | decimals (1)
//              | name length (1) | name
//   records until the end, each: [prefix] then per field a not-null byte (1 = a value follows) and,
//   with a value, a BLOB's size (4) and content, or the field's stored value (its data size).
//   prefix (modes 1 and 2): record number (4) | record ID (4) | hash (16; absent below 4.18) | status (1)

#include <cstddef>
#include <cstdint>

namespace qorvan::table_stream {

inline constexpr uint8_t kModePlain = 0;
inline constexpr uint8_t kModePrefixed = 1;
inline constexpr uint8_t kModeChanges = 2;

inline constexpr int64_t kEngineVersion = 44300;
inline constexpr int64_t kFirstWideSizeVersion = 40200;
inline constexpr int64_t kFirstHashVersion = 41800;
inline constexpr uint16_t kMaxFields = 1024;
inline constexpr size_t kStagingSize = 65536;

// Operations and responses of the cache error callback.
inline constexpr uint8_t kOperationInsert = 0;
inline constexpr uint8_t kOperationUpdate = 1;
inline constexpr uint8_t kOperationDelete = 2;
inline constexpr uint8_t kResponseFail = 0;
inline constexpr uint8_t kResponseAbort = 1;
inline constexpr uint8_t kResponseRetry = 2;

// Second part of error 11312.
inline constexpr const char* kInvalidSignature = "Invalid signature in stream data";
inline constexpr const char* kInvalidVersion = "Invalid engine version number in stream data";
inline constexpr const char* kInvalidFieldCount = "Invalid field count in stream data";
inline constexpr const char* kInvalidFieldDefinitions = "Invalid field definitions in stream data";
inline constexpr const char* kInvalidNullByte = "Invalid NULL byte in stream data";
inline constexpr const char* kInvalidDataValue = "Invalid data value in stream data";
inline constexpr const char* kInvalidBlobSize = "Invalid BLOB field size in stream data";
inline constexpr const char* kInvalidBlobData = "Invalid BLOB data value in stream data";

} // namespace qorvan::table_stream
