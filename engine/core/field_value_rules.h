#pragma once

// Small rules about field values shared by the data file, index keys, table creation and the
// expression language: the bytes a field takes in a record and in a key, the value size of a custom
// function's result, and the orderings of the engine's sorted lists. Plain functions without state.

#include "engine/core/data_file_format.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qorvan {

// Sets DataSize, the bytes of the value in a record without its null byte: string Length + 1 (wide
// strings 2 x Length + 1), date/integer/time 4, BLOB/float/timestamp/largeint 8, boolean/smallint/word 2,
// BCD 34, any other type (bytes, varbytes) Length.
void CalcFieldDataSize(TFieldDefinition& field);
// Sets DataDecimals from Decimals.
void CalcFieldDataDecimals(TFieldDefinition& field);

// The value size given to a custom function's result and to the expression token that carries it:
// strings 513 (wide strings 256, GUIDs 39), BLOB/bytes/varbytes 513, 4/8/2-byte scalars as in a record,
// BCD 34, any other type 0.
int32_t GetDataTypeValueSize(uint8_t dataType, uint8_t subType);

// The bytes a field's value takes in an index key: 8 for BCD, else DataSize.
int32_t GetFieldKeySize(const TFieldDefinition& field);

// ---- Orderings of the engine's sorted lists: -1 (entry first), 0 or 1 ----

// Names of shared files and of a directory's open tables: both trimmed of blanks and control characters
// at either end, compared without case under the user's locale.
int CompareListNames(std::string_view entry, std::string_view name);
// Lock range starts, buffer numbers and record IDs: as signed integers.
int CompareListNumbers(int64_t entry, int64_t value);
// Tables of a restricted transaction by the TableID of their lock-file entry: a table without an entry
// first, then ascending TableID.
int CompareTransactionTables(std::optional<int32_t> entryTableID, std::optional<int32_t> tableID);

} // namespace qorvan
