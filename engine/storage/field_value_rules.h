#pragma once

// Small rules about field values shared by the data file, index keys, table creation and the
// expression language: the bytes a field takes in a record and in a key, the value size of a custom
// function's result, and the orderings of the engine's sorted lists. Plain functions without state.

#include "engine/storage/data_file_format.h"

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

// Writes a field's value (as a record holds it) into an index key part from its second byte on; the
// first byte is the caller's null flag. Strings are copied up to their terminator within DataSize bytes,
// the rest of the part zeroed, then with caseInsensitive upper-cased with the locale's linguistic
// casing (plain A-Z for locale 0); numbers, dates and times take their sortable encodings; BCD values
// go in as currency (8 bytes); other types are copied as they are (DataSize bytes). `keyPart` holds
// at least 1 + GetFieldKeySize(field) bytes. Raises EConvertError for a BCD value that is not valid.
void FieldValueToKey(const TFieldDefinition& field, const uint8_t* value, uint8_t* keyPart, uint32_t localeID,
                     bool caseInsensitive);
// The way back for the types whose key part holds the value itself (integers, words, Booleans, dates
// and times): writes the value as a record holds it (DataSize bytes) from the key part's second byte
// on. False, writing nothing, for any other type: a text's key may be cased or cut, a float's or a
// BCD's joins values that a record tells apart.
bool FieldValueFromKey(const TFieldDefinition& field, const uint8_t* keyPart, uint8_t* value);

// Whether a default, minimum or maximum text suits the data type: always for strings and bytes, always
// for the empty text, never for BLOBs; for dates, times and timestamps CURRENT_DATE / CURRENT_TIME /
// CURRENT_TIMESTAMP (without case, as the type allows) or a literal; for the other types a literal of
// the type (point as decimal separator, dates yyyy-mm-dd); any other type code is accepted.
bool IsValidDefaultValue(std::string_view text, uint8_t dataType);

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
