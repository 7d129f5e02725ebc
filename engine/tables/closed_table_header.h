#pragma once

// The data header of a table that no cursor has open, read straight from its data file, for tables of
// this version and of older versions. Older data files start with a 127-byte header:
//
//   UpdateStamp (4) | BlobBlockSize (4) | VersionNum (1, 0 to 5) | NextFreeRecord (4)
//   | NextEndingRecord (4) | LastRecordID (4) | RecordLength (2) | FieldCount (2) | BlobFieldCount (2)
//   | LastUpdated (8) | Description (51, length byte + 50) | Encrypted (1)
//   | Password (16, length byte + 15) | LanguageID (2) | SortID (2) | UserMajorVersion (2)
//   | UserMinorVersion (2) | zero (1) | LastBlobSignature (4) | not read (11)
//
// An encrypted old table keeps its password and description scrambled (ScrambleBuffer with the start
// values below); they are unscrambled here.
//
// Errors carry the given context: 12036 for a file that is no table (a version above 6, a foreign
// signature, a short header), 10498 when an encrypted table's password is not known to the session and
// its password callback supplies none that fits, and the OS errors of opening the file.

#include "engine/runtime/engine_error.h"
#include "engine/storage/data_file_format.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TDataSession;

inline constexpr size_t kOldDataHeaderSize = 127;
inline constexpr uint32_t kOldTableScrambleFirst = 0x5C;
inline constexpr uint32_t kOldTableScrambleSecond = 0xA3;

// The current header an old 127-byte header stands for: version 6, the engine's signature, record
// count 0, index page size 4,096, LastAutoIncID from the last record ID, the BLOB block size rounded up
// to a multiple of 8, the locale from language and sort IDs, a zero Digest, and for versions 0 to 3 a
// last BLOB signature of BLOB field count x used records. `password` gets the unscrambled password.
TDataHeader DecodeOldDataHeader(const uint8_t* src, std::string& password);

// Reads the header of the data file `fileName` (opened shared for the one read; a file of the in-memory
// database with `inMemory`) and, for an encrypted table, finds its password among the session's
// (asking the session's callback until one fits). Returns the header; `password` gets the matching
// password, empty for a table without encryption.
TDataHeader ReadClosedDataHeader(TDataSession& session, const std::string& fileName,
                                 const TErrorContext& context, std::string& password, bool inMemory = false);

} // namespace qorvan
