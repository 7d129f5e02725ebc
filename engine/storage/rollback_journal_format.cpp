#include "engine/storage/rollback_journal_format.h"

#include "engine/runtime/coding.h"

#include <array>
#include <cstring>

namespace qorvan::journal_format {
namespace {

// Eight tables: table k gives the CRC of a byte followed by k zero bytes, so that eight bytes are
// folded in per step instead of one (every commit checksums each block it journals).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (size_t k = 1; k < 8; ++k)
      tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
  return tables;
}

constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = MakeCrcTables();

uint32_t SaltedCrc(uint32_t salt, const uint8_t* bytes, size_t count) {
  uint8_t saltBytes[4];
  PutFixed32(saltBytes, salt);
  return Crc32(Crc32(0, saltBytes, 4), bytes, count);
}

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = kCrcTables;
  crc = ~crc;
  for (; count >= 8; count -= 8, bytes += 8) {
    const uint32_t low =
        crc ^ (static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
  }
  for (; count > 0; --count, ++bytes)
    crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void AppendHeader(std::vector<uint8_t>& out, uint32_t salt) {
  const size_t start = out.size();
  out.resize(start + kHeaderSize, 0);
  std::memcpy(out.data() + start, kMagic, sizeof kMagic);
  PutFixed32(out.data() + start + kSaltOffset, salt);
}

void AppendRecord(std::vector<uint8_t>& out, uint32_t salt, uint8_t kind, uint16_t fileNumber,
                  int64_t position, const uint8_t* payload, uint32_t length) {
  const size_t start = out.size();
  out.resize(start + kRecordHeaderSize + length + kCheckSize);
  uint8_t* p = out.data() + start;
  p[0] = kind;
  PutFixed16(p + 1, fileNumber);
  PutInt64(p + 3, position);
  PutFixed32(p + 11, length);
  if (length > 0)
    std::memcpy(p + kRecordHeaderSize, payload, length);
  PutFixed32(p + kRecordHeaderSize + length, SaltedCrc(salt, p, kRecordHeaderSize + length));
}

bool DecodeHeader(const uint8_t* bytes, size_t count, uint32_t& salt) {
  if (count < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return false;
  salt = GetFixed32(bytes + kSaltOffset);
  return true;
}

bool DecodeRecordHeader(const uint8_t* bytes, TJournalRecord& record, uint32_t& length) {
  record.Kind = bytes[0];
  record.FileNumber = GetFixed16(bytes + 1);
  record.Position = GetInt64(bytes + 3);
  length = GetFixed32(bytes + 11);
  if (record.Kind != kFileRecord && record.Kind != kImageRecord)
    return false;
  return record.FileNumber != 0 && record.Position >= 0 && length <= kMaxPayload;
}

bool RecordCheckMatches(uint32_t salt, const uint8_t* record, size_t countWithoutCheck) {
  return GetFixed32(record + countWithoutCheck) == SaltedCrc(salt, record, countWithoutCheck);
}

} // namespace qorvan::journal_format
