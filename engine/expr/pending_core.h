#pragma once

// Stand-ins for runtime routines that engine/core is about to provide. They live in their own
// namespace so the switch to the core versions is a rename at each call; remove this file then.

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan::pending {

// The SQL type name written in plans for an engine type, subtype, length and decimals.
std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, uint16_t length, uint8_t decimals);

// Kind ' undoubles single quotes, " double quotes, any other kind both.
std::string UndoubleQuotes(char kind, std::string_view text);

// The text without any CR or LF.
std::string RemoveLineBreaks(std::string_view text);

// The file name part of Path (after the last /, \ or :) without Extension at its end (ignoring case).
std::string ExtractBaseFileName(std::string_view path, std::string_view extension);

// Default value size of a type: string 513 (wide char 256, GUID 39), BLOB, bytes, varbytes 513, date,
// integer, time 4, float, timestamp, largeint 8, boolean, smallint, word 2, BCD 34, unknown 0.
int32_t GetDataTypeValueSize(uint8_t dataType, uint8_t subType);

// Reads an engine float literal (a point as decimal separator); false on bad text or overflow.
bool TryAnsiStrToFloat(std::string_view text, double& value);

} // namespace qorvan::pending
