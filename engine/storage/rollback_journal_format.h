#pragma once

// The rollback journal's bytes. A journal lies in a database folder while a commit overwrites table
// files there; it holds what the commit is about to replace, so that a commit cut short (a killed
// process, a lost power supply, a failed write) can be undone.
//
//   header (16):  magic "QVJOURN1" (8), salt (4), start (4): where the records begin (0: right after
//                 the header, as journals written before the field was used have it)
//   record:       kind (1), file number (2), position (8), length (4), payload (length), check (4)
//     kind 1, file:     position = the file's length before the commit, payload = its name in the folder
//     kind 2, image:    position = where the bytes lay in that file, payload = the bytes
//     kind 3, written:  position = where the commit wrote, payload = byte count (4), CRC-32 of the bytes (4)
//     kind 4, length:   position = the file's length after the commit, no payload
//     kind 5, commit:   file number 0, position 0, no payload: every write of the commit is named
//                       above it, and nothing after it belongs to this journal
//     kind 6, created:  file number 0, position 0, payload = the name in the folder of a file the
//                       commit creates: undoing the commit deletes it (written before the file exists)
//     kind 7, redo:     position = where the commit writes, payload = the bytes it writes there
//   check = CRC-32 of the salt and of the record's bytes before the check.
//
// Records are appended; the first one whose check fails, whose kind is unknown or that runs past the
// end ends the journal (its writer never got to sync it, so nothing it covers was overwritten yet).
// A journal may hold several commits in a row, each ended by its commit record: a commit that names
// every byte it writes (redo records) is done again by whoever finds the journal hot, in order, and
// the records after the last commit record (a commit cut short) are undone. A journal of one commit
// with written records (kind 3, as earlier writers made them) is kept when all its writes are on the
// disk and undone otherwise, as before.
// Numbers are little-endian. A file is numbered by its kind-1 record, from 1.
//
// An emptied journal's header is either all zeros or a cleared header: eight zero bytes, then where the
// records that may still be what the disk holds under a valid header begin and end (see
// rollback_journal.h); the next journal keeps clear of them.

#include "engine/runtime/raw_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::journal_format {

inline constexpr char kMagic[8] = {'Q', 'V', 'J', 'O', 'U', 'R', 'N', '1'};
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kSaltOffset = 8;
inline constexpr size_t kStartOffset = 12;
inline constexpr size_t kRecordHeaderSize = 15; // kind, file number, position, length
inline constexpr size_t kCheckSize = 4;
inline constexpr uint8_t kFileRecord = 1;
inline constexpr uint8_t kImageRecord = 2;
inline constexpr uint8_t kWrittenRecord = 3;
inline constexpr uint8_t kLengthRecord = 4;
inline constexpr uint8_t kCommitRecord = 5;
inline constexpr uint8_t kCreatedRecord = 6;
inline constexpr uint8_t kRedoRecord = 7;
inline constexpr uint32_t kWrittenPayload = 8;
// No single record is larger; a length above it is damage.
inline constexpr uint32_t kMaxPayload = 64u << 20;

struct TJournalRecord {
  uint8_t Kind = 0;
  uint16_t FileNumber = 0;
  int64_t Position = 0;
  std::vector<uint8_t> Payload;
};

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count);

// Fills `out` with a header whose records begin at `start` / with a cleared header naming the
// records that may still be live.
void EncodeHeader(uint8_t (&out)[kHeaderSize], uint32_t salt, uint32_t start);
void EncodeClearedHeader(uint8_t (&out)[kHeaderSize], uint32_t liveStart, uint32_t liveEnd);
// A written record's payload: the count and CRC-32 of the bytes written.
void EncodeWritten(uint8_t (&out)[kWrittenPayload], uint32_t count, uint32_t crc);
bool DecodeWritten(const std::vector<uint8_t>& payload, uint32_t& count, uint32_t& crc);
// Appends one record to `out`.
void AppendRecord(TRawBytes& out, uint32_t salt, uint8_t kind, uint16_t fileNumber, int64_t position,
                  const uint8_t* payload, uint32_t length);
// AppendRecord in two steps, for a payload read straight into place: StartRecord appends the
// record with room for `length` bytes of payload and returns where they go (valid until `out` grows;
// unset until the caller fills every one of them); EndRecord seals the record that starts at `start` once
// they are there.
uint8_t* StartRecord(TRawBytes& out, uint8_t kind, uint16_t fileNumber, int64_t position, uint32_t length);
void EndRecord(TRawBytes& out, size_t start, uint32_t salt);

// The salt and records' start of a header; false when the bytes are not a journal header.
bool DecodeHeader(const uint8_t* bytes, size_t count, uint32_t& salt, uint32_t& start);
// The records an emptied header says may still be live, [start, end); false when none are.
bool LiveRecords(const uint8_t* bytes, size_t count, uint32_t& start, uint32_t& end);
// Checks a record header; false when it cannot start a valid record. `length` is the payload size.
bool DecodeRecordHeader(const uint8_t* bytes, TJournalRecord& record, uint32_t& length);
// Whether the check after a whole record (header, payload) matches.
bool RecordCheckMatches(uint32_t salt, const uint8_t* record, size_t countWithoutCheck);

} // namespace qorvan::journal_format
