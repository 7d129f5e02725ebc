/*
 * Turns rollback journal headers and records into bytes and back, touching no file itself. Writing
 * appends to a TRawBytes buffer: StartRecord lays out the fixed fields, the caller fills the
 * payload, and EndRecord seals it, with AppendRecord doing the three in one call. Reading goes the
 * other way: DecodeHeader yields the salt, DecodeRecordHeader the payload length, and
 * RecordCheckMatches needs both.
 */
#include "engine/storage/rollback_journal_format.h"

#include "engine/runtime/coding.h"
#include "engine/storage/crc32_folding.h"

#include <cstring>

namespace qorvan::journal_format {
namespace {

// The salt's bytes go through the CRC first and that result seeds the CRC of the record, so a
// record left from a journal with another salt does not match.
uint32_t SaltedCrc(uint32_t salt, const uint8_t* bytes, size_t count) {
  uint8_t saltBytes[4];
  PutFixed32(saltBytes, salt);
  return Crc32(Crc32(0, saltBytes, 4), bytes, count);
}

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  return Crc32Continue(crc, bytes, count);
}

void EncodeHeader(uint8_t (&out)[kHeaderSize], uint32_t salt, uint32_t start) {
  std::memcpy(out, kMagic, sizeof kMagic);
  PutFixed32(out + kSaltOffset, salt);
  PutFixed32(out + kStartOffset, start);
}

// The zeros where the magic would be make DecodeHeader refuse these bytes, while LiveRecords
// accepts them. The salt and start fields are reused for the two bounds.
void EncodeClearedHeader(uint8_t (&out)[kHeaderSize], uint32_t liveStart, uint32_t liveEnd) {
  std::memset(out, 0, kHeaderSize);
  PutFixed32(out + kSaltOffset, liveStart);
  PutFixed32(out + kStartOffset, liveEnd);
}

void EncodeWritten(uint8_t (&out)[kWrittenPayload], uint32_t count, uint32_t crc) {
  PutFixed32(out, count);
  PutFixed32(out + 4, crc);
}

bool DecodeWritten(const std::vector<uint8_t>& payload, uint32_t& count, uint32_t& crc) {
  if (payload.size() != kWrittenPayload)
    return false;
  count = GetFixed32(payload.data());
  crc = GetFixed32(payload.data() + 4);
  return true;
}

// An 8-byte payload makes the record 15 + 8 + 4 = 27 bytes long, with its check at byte 23.
uint8_t* StartRecord(TRawBytes& out, uint8_t kind, uint16_t fileNumber, int64_t position, uint32_t length) {
  const size_t start = out.size();
  out.resize(start + kRecordHeaderSize + length + kCheckSize);
  uint8_t* p = out.data() + start;
  p[0] = kind;
  PutFixed16(p + 1, fileNumber);
  PutInt64(p + 3, position);
  PutFixed32(p + 11, length);
  return p + kRecordHeaderSize;
}

// The length is taken from the end of the buffer, so the record must still be the last one in it.
// The start is that of the record, not of its payload.
void EndRecord(TRawBytes& out, size_t start, uint32_t salt) {
  uint8_t* p = out.data() + start;
  const size_t count = out.size() - start - kCheckSize;
  PutFixed32(p + count, SaltedCrc(salt, p, count));
}

// The payload must not lie inside the buffer, which may move as it grows.
void AppendRecord(TRawBytes& out, uint32_t salt, uint8_t kind, uint16_t fileNumber, int64_t position,
                  const uint8_t* payload, uint32_t length) {
  const size_t start = out.size();
  uint8_t* place = StartRecord(out, kind, fileNumber, position, length);
  if (length > 0)
    std::memcpy(place, payload, length);
  EndRecord(out, start, salt);
}

bool DecodeHeader(const uint8_t* bytes, size_t count, uint32_t& salt, uint32_t& start) {
  if (count < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return false;
  salt = GetFixed32(bytes + kSaltOffset);
  start = GetFixed32(bytes + kStartOffset);
  if (start == 0)
    start = kHeaderSize;
  return true;
}

// An all-zero header gives start 0, below kHeaderSize, and so reports nothing live.
bool LiveRecords(const uint8_t* bytes, size_t count, uint32_t& start, uint32_t& end) {
  if (count < kHeaderSize)
    return false;
  for (size_t i = 0; i < kSaltOffset; ++i)
    if (bytes[i] != 0)
      return false;
  start = GetFixed32(bytes + kSaltOffset);
  end = GetFixed32(bytes + kStartOffset);
  return start >= kHeaderSize && end > start;
}

// Reads 15 bytes without a count to check against, so the caller makes sure they are there. The
// fields are filled in even when the result is false.
bool DecodeRecordHeader(const uint8_t* bytes, TJournalRecord& record, uint32_t& length) {
  record.Kind = bytes[0];
  record.FileNumber = GetFixed16(bytes + 1);
  record.Position = GetInt64(bytes + 3);
  length = GetFixed32(bytes + 11);
  if (record.Kind < kFileRecord || record.Kind > kRedoRecord || record.Position < 0 ||
      length > kMaxPayload)
    return false;
  // Only the commit and created records belong to no numbered file.
  return (record.FileNumber == 0) == (record.Kind == kCommitRecord || record.Kind == kCreatedRecord);
}

bool RecordCheckMatches(uint32_t salt, const uint8_t* record, size_t countWithoutCheck) {
  return GetFixed32(record + countWithoutCheck) == SaltedCrc(salt, record, countWithoutCheck);
}

} // namespace qorvan::journal_format
