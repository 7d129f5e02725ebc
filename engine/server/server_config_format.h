#pragma once

// The server configuration file's bytes (all integers little-endian):
//
//   version (8, signed: engine version x 10000) | body
//
// From version 40000 the body is the plain body compressed as one zlib stream (level 9) and then
// enciphered in place with the configuration cipher (whole 8-byte blocks; a shorter tail stays plain).
// Below 40000 the body is an old plain layout with one-byte-length scrambled strings.
//
// Plain body: authorised address patterns (count, strings) | blocked patterns (count, strings) |
//   DenyLogins (1) | MaxConnections (2) | Timeout (2) | DeadSessionInterval (2) |
//   DeadSessionExpires (2) | MaxDeadSessions (2) | TemporaryDirectory (string) |
//   users (count, records) | databases (count, records) | procedures (count, records; only above 40400) |
//   events (count, records)
// count: int32, entries follow only when above 0; string: int32 length then the bytes.
// User: name, full name, password, description (strings) | administrator (1) | MaxConnections (2, from
//   40900).
// Database: name | description (from 42200) | path | pattern count | per pattern: pattern, rights (4).
// Procedure: name | description (from 42300) | pattern count | per pattern: pattern, rights (4).
// Event: name, description | run type (1) | start date, end date, start time, end time (8 each) |
//   interval (2) and the Sunday and Monday flags again (2) | days (7) | day of month (1) |
//   day of week (1) | months (12) | last run (8).
//
// Readers stop at the end of what is there: a length or count larger than the rest yields what the rest
// holds, never a read past it. Values read are brought into their working ranges (ClampConfiguration).

#include "engine/runtime/md5.h"
#include "engine/server/server_configuration.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorvan {

namespace config_file {
inline constexpr size_t kVersionSize = 8;
// The only layout written: version 4.43.
inline constexpr int64_t kCurrentVersion = 44300;
// Below this the body is neither compressed nor enciphered.
inline constexpr int64_t kCompressedFrom = 40000;
// Procedures exist above this version.
inline constexpr int64_t kProceduresAbove = 40400;
inline constexpr int64_t kUserMaxConnectionsFrom = 40900;
inline constexpr int64_t kDatabaseDescriptionFrom = 42200;
inline constexpr int64_t kProcedureDescriptionFrom = 42300;
// The largest plain body accepted when inflating a file.
inline constexpr size_t kMaxBodySize = size_t{64} << 20;
// Unscrambling of the old layout's strings (ScrambleBuffer's second value; the first is the length).
inline constexpr uint32_t kOldScrambleSecond = 0xA7;
// The shortest time-out and sweep interval taken from a file, in seconds, and the least event interval.
inline constexpr uint16_t kMinTimeout = 60;
inline constexpr uint16_t kMinDeadSessionInterval = 1;
inline constexpr uint16_t kMinDeadSessionExpires = 1;
inline constexpr uint16_t kMinEventInterval = 1;
} // namespace config_file

// The plain body of the current layout.
std::vector<uint8_t> EncodeConfigBody(const TConfigurationContents& contents);
// A plain body of the given version (40000 and above).
TConfigurationContents DecodeConfigBody(const uint8_t* body, size_t size, int64_t version);
// The body of a file older than 40000 (what follows the version). Raises std::runtime_error when it
// stops inside a value.
TConfigurationContents DecodeOldConfigBody(const uint8_t* body, size_t size);

// The whole file for `contents`, enciphered with the key (the MD5 digest of the configuration
// password) through the engine's cipher and compression hooks.
std::vector<uint8_t> EncodeConfigFile(const TConfigurationContents& contents, const TMD5Digest& key);
// Reads a whole file; raises (std::runtime_error, or the engine's 15002 from inflating) when it is
// shorter than its version or its body cannot be deciphered and inflated (another password does that).
TConfigurationContents DecodeConfigFile(const std::vector<uint8_t>& file, const TMD5Digest& key);

// Brings values read from a file into their working ranges: time-outs and sweep intervals no shorter
// than the minimums above, event intervals at least 1, dates that are not numbers become 0.
void ClampConfiguration(TConfigurationContents& contents);

} // namespace qorvan
