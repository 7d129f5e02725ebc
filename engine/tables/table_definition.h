#pragma once

// The rules that make a table description valid: field definitions, the 32 index definition slots and
// the table options that go with them. Used when a table is created and when it is altered. The checks
// complete the definitions in place (trimmed names, computed sizes and offsets, key sizes, the
// automatic primary index and the full-text slot), so a caller can compare the completed values with
// a table's own.
//
// Errors are raised with `context` (the table's name and its database's name) and the failing field
// or index named in it: 9487, 9492, 9498 for limits, 10000 and 10038 for fields, 10006 for default and
// range texts, 10015 for the password, 10022, 10023, 10026, 10027 and 12292 for indexes, 15878 for a
// locale that is not installed. Stateless; any thread may call them on its own definitions.

#include "engine/index/index_file_format.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

// The 32 index slots: 0 primary, 1 to 30 secondary, 31 full-text.
using TIndexDefinitions = std::array<TIndexDefinition, kIndexSlots>;

inline constexpr int32_t kMinIndexPageSize = 1024;
inline constexpr int32_t kMaxIndexPageSize = 16384;
inline constexpr int32_t kMinBlobBlockSize = 64;
inline constexpr int32_t kMaxBlobBlockSize = 65536;
inline constexpr size_t kMaxTablePasswordLength = 128;
// The first byte of a record's first field (status, number, ID and hash come before it).
inline constexpr uint16_t kFirstFieldOffset = 25;

// A size rounded up to a multiple of 8 (page and block sizes are).
inline int32_t RoundUpToEight(int32_t size) {
  return size > 0 ? static_cast<int32_t>((static_cast<int64_t>(size) + 7) / 8 * 8) : size;
}

// The names of every table's hidden record ID and hash columns ("RecordID", "RecordHash"), in any
// letter case: no other column may take them.
bool IsReservedFieldName(const std::string& name);

// Checks and completes the field definitions in list order: trimmed names cut to 60 characters,
// Length and Decimals cleared where the type has none, DataSize and DataDecimals computed and, with
// `assignOffsets`, each stored field's Offset (from 25, each field taking DataSize + 1). Computed fields
// are refused (10000) unless `allowExpressionFields`.
void CheckFieldDefinitions(bool assignOffsets, std::vector<TFieldDefinition>& fields,
                           bool allowExpressionFields, const TErrorContext& context);

// Checks and completes slots 0 to `numberOfIndexes` and slot 31 against the (already completed) fields:
// names, key field lists, KeySize and KeyFieldCount; slot 0 becomes the automatic RecordID index when
// its key list is empty, slot 31 gets the full-text index's fixed name, size and compression.
void CheckIndexDefinitions(int32_t indexPageSize, const std::vector<TFieldDefinition>& fields,
                           int numberOfIndexes, TIndexDefinitions& indexes, const TErrorContext& context);

// The whole check, in order: password (when encrypted), locale, field count, page size, index count,
// BLOB block size, fields (offsets assigned), indexes. Sizes are checked as given (callers round them).
void CheckTableDefinition(int32_t localeID, bool encrypted, const std::string& password,
                          int32_t indexPageSize, int32_t blobBlockSize, std::vector<TFieldDefinition>& fields,
                          int numberOfIndexes, TIndexDefinitions& indexes, bool allowExpressionFields,
                          const TErrorContext& context);

// The smallest index page size that the largest key of slots 0 to `numberOfIndexes` fits: 4,096 up to
// 256 key bytes, 8,192 up to 512, else 16,384. Expects lists CheckIndexDefinitions would accept; an
// unknown field number adds nothing. Changes nothing.
int32_t GetMaxPageSize(const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                       const TIndexDefinitions& indexes);

// Field definitions of a cursor over a query result. Gives every computed field room behind the
// record: its Offset is `recordSize`, which then grows by DataSize + 1. Returns whether a computed field
// was met. Raises 9477 when the record would pass 65,534 bytes. Call after CheckFieldDefinitions
// (offsets not assigned, computed fields allowed).
bool PlaceComputedFields(std::vector<TFieldDefinition>& fields, uint32_t& recordSize,
                         const TErrorContext& context);

// The origin of each field of a table's own definitions: FieldOrigin "table.field" and
// FieldDatabaseOrigin `databaseOrigin` (the database's name in a server session, else its path), both
// cut to 100 characters, and OriginFieldNum the field's number.
void SetDefaultFieldOrigins(std::vector<TFieldDefinition>& fields, const std::string& tableName,
                            const std::string& databaseOrigin);

} // namespace qorvan
