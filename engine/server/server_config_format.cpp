/*
 * Turns the server configuration into the bytes of its file and back. Writing builds a plain body,
 * compresses it, encrypts it and puts it behind an unencrypted version number. Reading looks at
 * that version first: old files are read straight from their bytes by TOldReader, newer ones are
 * decrypted and decompressed and then read by TBodyReader. Both readers offer the same method
 * names because the ReadBody template drives either. Fields carry no tags, so ReadBody and
 * EncodeConfigBody must keep the same order, and ReadBody finishes by clamping what it read.
 */
#include "engine/server/server_config_format.h"

#include "engine/core/data_engine.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/runtime_lists.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace qorvan {

namespace server_config_format {

// Reads values of a plain body; past its end every read yields what remains (zeros, empty texts), as
// the body's own primitives do.
class TBodyReader {
public:
  // Keeps the pointer without copying, so the buffer must outlive the reader.
  TBodyReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  bool AtEnd() const { return FPos >= FSize; }
  // Copies up to `count` bytes; bytes beyond the end stay zero.
  void Read(uint8_t* out, size_t count) {
    // FPos never passes FSize, so the subtraction cannot wrap. With 4 bytes asked and 1 left, n is
    // 1: one byte is copied, three are zeroed and the reader stands at the end.
    size_t n = std::min(count, FSize - FPos);
    std::copy(FData + FPos, FData + FPos + n, out);
    std::fill(out + n, out + count, uint8_t{0});
    FPos += n;
  }
  uint8_t Byte() {
    uint8_t value = 0;
    Read(&value, 1);
    return value;
  }
  bool Boolean() { return Byte() != 0; }
  uint16_t Word() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return GetFixed16(bytes);
  }
  int32_t Int32() {
    uint8_t bytes[4];
    Read(bytes, 4);
    return GetInt32(bytes);
  }
  // Any bit pattern can come out, NaN and infinity included; ClampConfiguration later turns those
  // into 0.
  double DateTime() {
    uint8_t bytes[8];
    Read(bytes, 8);
    return GetDouble(bytes);
  }
  // Exists so that ReadGrantUsers can serve both layouts: rights take four bytes here and one in
  // TOldReader.
  int32_t Rights() { return Int32(); }
  std::string Text() {
    int32_t length = Int32();
    // The sign is tested before the cast, as -1 turned into size_t would be huge and swallow the
    // rest of the body. A length of 10 with 4 bytes left gives a text of 4.
    size_t n = length <= 0 ? 0 : std::min(static_cast<size_t>(length), FSize - FPos);
    std::string text(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return text;
  }
  // How many entries of a count to read: none at the end of the body, so a huge count stops there.
  bool More(int32_t count, int32_t done) const { return done < count && !AtEnd(); }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// The counterpart of TBodyReader: each value must be written in the width the reader takes, a text
// as a four-byte length and then its bytes.
class TBodyWriter {
public:
  void Bytes(const uint8_t* data, size_t count) { FBody.insert(FBody.end(), data, data + count); }
  void Byte(uint8_t value) { FBody.push_back(value); }
  void Boolean(bool value) { Byte(value ? 1 : 0); }
  void Word(uint16_t value) {
    uint8_t bytes[2];
    PutFixed16(bytes, value);
    Bytes(bytes, 2);
  }
  void Int32(int32_t value) {
    uint8_t bytes[4];
    PutInt32(bytes, value);
    Bytes(bytes, 4);
  }
  void DateTime(double value) {
    uint8_t bytes[8];
    PutDouble(bytes, value);
    Bytes(bytes, 8);
  }
  void String(const std::string& text) {
    Int32(static_cast<int32_t>(text.size()));
    Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void Strings(const std::vector<std::string>& texts) {
    Int32(static_cast<int32_t>(texts.size()));
    for (const auto& text : texts)
      String(text);
  }
  // A modifiable reference, so that EncodeConfigBody can move the finished bytes out.
  std::vector<uint8_t>& Body() { return FBody; }

private:
  std::vector<uint8_t> FBody;
};

// A zero or negative count gives an empty list, and More ends the loop when the bytes run out,
// whatever the count claims.
template <typename TReader> std::vector<std::string> ReadStrings(TReader& reader) {
  std::vector<std::string> texts;
  int32_t count = reader.Int32();
  for (int32_t i = 0; reader.More(count, i); ++i)
    texts.push_back(reader.Text());
  return texts;
}

template <typename TReader> void ReadGrantUsers(TReader& reader, TConfigGrantRecord& grant) {
  int32_t count = reader.Int32();
  for (int32_t i = 0; reader.More(count, i); ++i) {
    // Read into locals first because C++ does not fix the order in which function arguments are
    // evaluated; as two arguments of one call, the rights could be read before the pattern.
    std::string pattern = reader.Text();
    int32_t rights = reader.Rights();
    grant.AuthorizedUsers.emplace_back(std::move(pattern), rights);
  }
}

// Writes rights at full width, as TBodyReader::Rights expects; the one-byte form is only ever
// read.
void WriteGrantUsers(TBodyWriter& writer, const TConfigGrantRecord& grant) {
  writer.Int32(static_cast<int32_t>(grant.AuthorizedUsers.size()));
  for (const auto& [pattern, rights] : grant.AuthorizedUsers) {
    writer.String(pattern);
    writer.Int32(rights);
  }
}

// Takes TBodyReader and not a template parameter, since TOldReader has no DateTime.
TConfigEventRecord ReadEvent(TBodyReader& reader) {
  TConfigEventRecord event;
  event.Name = reader.Text();
  TConfigEventValues& values = event.Values;
  values.Description = reader.Text();
  values.RunType = reader.Byte();
  values.StartDate = reader.DateTime();
  values.EndDate = reader.DateTime();
  values.StartTime = reader.DateTime();
  values.EndTime = reader.DateTime();
  values.Interval = reader.Word();
  reader.Word(); // two day flags written again here; the days below hold them
  // No count is stored for the days or the months: the array sizes in TConfigEventValues are part
  // of the file layout, and changing one would shift every later field.
  for (bool& day : values.Days)
    day = reader.Boolean();
  values.DayOfMonth = reader.Byte();
  values.DayOfWeek = reader.Byte();
  for (bool& month : values.Months)
    month = reader.Boolean();
  event.LastRun = reader.DateTime();
  return event;
}

void WriteEvent(TBodyWriter& writer, const TConfigEventRecord& event) {
  const TConfigEventValues& values = event.Values;
  writer.String(event.Name);
  writer.String(values.Description);
  writer.Byte(values.RunType);
  writer.DateTime(values.StartDate);
  writer.DateTime(values.EndDate);
  writer.DateTime(values.StartTime);
  writer.DateTime(values.EndTime);
  writer.Word(values.Interval);
  // These two bytes are the ones ReadEvent skips as a single word. Leaving them out would make it
  // take the first two days for that word and misread the rest.
  writer.Boolean(values.Days[0]);
  writer.Boolean(values.Days[1]);
  for (bool day : values.Days)
    writer.Boolean(day);
  writer.Byte(values.DayOfMonth);
  writer.Byte(values.DayOfWeek);
  for (bool month : values.Months)
    writer.Boolean(month);
  writer.DateTime(event.LastRun);
}

// Reads the old layout straight from the file's bytes: every value must be there whole.
class TOldReader {
public:
  TOldReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  const uint8_t* Take(size_t count) {
    // Compares with what is left instead of adding to FPos, so a large count cannot wrap round.
    // Every read of this class goes through here, so a value cut short raises an error where
    // TBodyReader would give zeros.
    if (count > FSize - FPos)
      throw std::runtime_error("The configuration file ends inside a value");
    const uint8_t* at = FData + FPos;
    FPos += count;
    return at;
  }
  uint8_t Byte() { return *Take(1); }
  bool Boolean() { return Byte() != 0; }
  uint16_t Word() { return GetFixed16(Take(2)); }
  int32_t Int32() { return GetInt32(Take(4)); }
  // Rights are one byte here: the rights of bits 0 to 7.
  int32_t Rights() { return Byte(); }
  // One length byte, then the scrambled bytes.
  std::string Text() {
    // One byte of length limits a text of this layout to 255 bytes.
    uint8_t length = Byte();
    const uint8_t* bytes = Take(length);
    std::string text(reinterpret_cast<const char*>(bytes), length);
    // Works in place on the copy, as the file's bytes are const. The length is also an input of
    // the scrambling, so it has to be the length that was stored.
    ScrambleBuffer(reinterpret_cast<uint8_t*>(text.data()), text.size(), length,
                   config_file::kOldScrambleSecond);
    return text;
  }
  // A count of entries; each entry takes at least one byte, so a count past the end stops there.
  bool More(int32_t count, int32_t done) const { return done < count && FPos < FSize; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// The layouts of every version: settings, users, databases, then procedures (above 40400) and events
// (from 40000), each record with the fields of its version.
template <typename TReader> TConfigurationContents ReadBody(TReader& reader, int64_t version) {
  TConfigurationContents contents;
  TServerConfigValues& server = contents.Server;
  server.AuthorizedAddresses = ReadStrings(reader);
  server.BlockedAddresses = ReadStrings(reader);
  server.DenyLogins = reader.Boolean();
  server.MaxConnections = reader.Word();
  server.Timeout = reader.Word();
  server.DeadSessionInterval = reader.Word();
  server.DeadSessionExpires = reader.Word();
  server.MaxDeadSessions = reader.Word();
  server.TemporaryDirectory = reader.Text();
  int32_t count = reader.Int32();
  for (int32_t i = 0; reader.More(count, i); ++i) {
    TConfigUserRecord user;
    user.Name = reader.Text();
    user.FullName = reader.Text();
    user.Password = reader.Text();
    user.Description = reader.Text();
    user.Administrator = reader.Boolean();
    // A field the version lacks must not be read, or the following fields would come from the
    // wrong bytes. The record then keeps its default.
    if (version >= config_file::kUserMaxConnectionsFrom)
      user.MaxConnections = reader.Word();
    contents.Users.push_back(std::move(user));
  }
  count = reader.Int32();
  for (int32_t i = 0; reader.More(count, i); ++i) {
    TConfigGrantRecord database;
    database.Name = reader.Text();
    // Sits between name and path, so a wrong decision here would read the path as the description.
    if (version >= config_file::kDatabaseDescriptionFrom)
      database.Description = reader.Text();
    database.Path = reader.Text();
    ReadGrantUsers(reader, database);
    contents.Databases.push_back(std::move(database));
  }
  // The comparison is strict: in a file of version 40400 the next four bytes are already the count
  // of events, and reading them as a count of procedures would lose the events.
  if (version > config_file::kProceduresAbove) {
    count = reader.Int32();
    for (int32_t i = 0; reader.More(count, i); ++i) {
      TConfigGrantRecord procedure;
      procedure.Name = reader.Text();
      if (version >= config_file::kProcedureDescriptionFrom)
        procedure.Description = reader.Text();
      ReadGrantUsers(reader, procedure);
      contents.Procedures.push_back(std::move(procedure));
    }
  }
  // Has to be decided at compile time: ReadEvent accepts only a TBodyReader, so with a plain if
  // the version for TOldReader would not compile.
  if constexpr (std::is_same_v<TReader, TBodyReader>) {
    count = reader.Int32();
    for (int32_t i = 0; reader.More(count, i); ++i)
      contents.Events.push_back(ReadEvent(reader));
  }
  // Done here so that both layouts come out within the limits, including a short body whose
  // missing settings were read as zeros.
  ClampConfiguration(contents);
  return contents;
}

} // namespace server_config_format

using namespace server_config_format;

// Writes the newest layout, with every field that ReadBody makes depend on the version, so it
// belongs with kCurrentVersion in the file's head. A new field needs a version test in ReadBody,
// or existing files would be misread.
std::vector<uint8_t> EncodeConfigBody(const TConfigurationContents& contents) {
  TBodyWriter writer;
  const TServerConfigValues& server = contents.Server;
  writer.Strings(server.AuthorizedAddresses);
  writer.Strings(server.BlockedAddresses);
  writer.Boolean(server.DenyLogins);
  writer.Word(server.MaxConnections);
  writer.Word(server.Timeout);
  writer.Word(server.DeadSessionInterval);
  writer.Word(server.DeadSessionExpires);
  writer.Word(server.MaxDeadSessions);
  writer.String(server.TemporaryDirectory);
  writer.Int32(static_cast<int32_t>(contents.Users.size()));
  for (const TConfigUserRecord& user : contents.Users) {
    writer.String(user.Name);
    writer.String(user.FullName);
    writer.String(user.Password);
    writer.String(user.Description);
    writer.Boolean(user.Administrator);
    writer.Word(user.MaxConnections);
  }
  writer.Int32(static_cast<int32_t>(contents.Databases.size()));
  for (const TConfigGrantRecord& database : contents.Databases) {
    writer.String(database.Name);
    writer.String(database.Description);
    writer.String(database.Path);
    WriteGrantUsers(writer, database);
  }
  writer.Int32(static_cast<int32_t>(contents.Procedures.size()));
  for (const TConfigGrantRecord& procedure : contents.Procedures) {
    writer.String(procedure.Name);
    writer.String(procedure.Description);
    WriteGrantUsers(writer, procedure);
  }
  writer.Int32(static_cast<int32_t>(contents.Events.size()));
  for (const TConfigEventRecord& event : contents.Events)
    WriteEvent(writer, event);
  // Body() returns a reference, so without the move the whole vector would be copied; the writer
  // ends here anyway.
  return std::move(writer.Body());
}

// The version must be the one from the file's head, since the body does not repeat it and ReadBody
// picks the fields by it.
TConfigurationContents DecodeConfigBody(const uint8_t* body, size_t size, int64_t version) {
  TBodyReader reader(body, size);
  return ReadBody(reader, version);
}

// Passes 0 in place of the file's version. As 0 is not above 40400 no procedures are read, and
// events are left out for this reader, so reading stops after the databases.
TConfigurationContents DecodeOldConfigBody(const uint8_t* body, size_t size) {
  TOldReader reader(body, size);
  return ReadBody(reader, 0);
}

std::vector<uint8_t> EncodeConfigFile(const TConfigurationContents& contents, const TMD5Digest& key) {
  const TEngineHooks& hooks = DataEngine().Hooks();
  std::vector<uint8_t> body = EncodeConfigBody(contents);
  // Compression has to come before encryption, because encrypted bytes hardly shrink.
  // DecodeConfigFile undoes the two in the reverse order.
  std::vector<uint8_t> packed = hooks.Compress(body.data(), body.size(), 9);
  std::unique_ptr<TCryptoData> cipher = hooks.CryptoInit(key.Bytes.data(), key.Bytes.size());
  hooks.Encrypt(*cipher, packed.data(), packed.size());
  // Sized once for both parts: gcc 12 reads an insert that grows the 8-byte head as a copy past it.
  std::vector<uint8_t> file(config_file::kVersionSize + packed.size());
  // The version stays outside the encryption because the reader needs it to decide whether there
  // is anything to decrypt.
  PutInt64(file.data(), config_file::kCurrentVersion);
  std::copy(packed.begin(), packed.end(), file.begin() + config_file::kVersionSize);
  return file;
}

TConfigurationContents DecodeConfigFile(const std::vector<uint8_t>& file, const TMD5Digest& key) {
  // Guards the two steps below: GetInt64 would read past the end, and the size left after the
  // version would wrap to a huge number. A file holding just the version passes with nothing left.
  if (file.size() < config_file::kVersionSize)
    throw std::runtime_error("The configuration file is shorter than its version");
  int64_t version = GetInt64(file.data());
  const uint8_t* rest = file.data() + config_file::kVersionSize;
  size_t restSize = file.size() - config_file::kVersionSize;
  // Old files are neither encrypted nor compressed as a whole, so the key plays no part for them.
  if (version < config_file::kCompressedFrom)
    return DecodeOldConfigBody(rest, restSize);
  const TEngineHooks& hooks = DataEngine().Hooks();
  // Decryption works in place and the caller's file is const, so it needs a copy of its own.
  std::vector<uint8_t> packed(rest, rest + restSize);
  std::unique_ptr<TCryptoData> cipher = hooks.CryptoInit(key.Bytes.data(), key.Bytes.size());
  hooks.Decrypt(*cipher, packed.data(), packed.size());
  std::vector<uint8_t> body = hooks.Decompress(packed.data(), packed.size(), config_file::kMaxBodySize);
  return DecodeConfigBody(body.data(), body.size(), version);
}

// Only lower limits are applied: a smaller value is raised to its minimum, and larger ones stay as
// they are. Running it twice changes nothing more.
void ClampConfiguration(TConfigurationContents& contents) {
  TServerConfigValues& server = contents.Server;
  server.Timeout = std::max(server.Timeout, config_file::kMinTimeout);
  server.DeadSessionInterval = std::max(server.DeadSessionInterval, config_file::kMinDeadSessionInterval);
  server.DeadSessionExpires = std::max(server.DeadSessionExpires, config_file::kMinDeadSessionExpires);
  // A NaN compares false with every number, so a later test of dates or times against it could not
  // work; it and the infinities become 0, and finite values are untouched.
  auto finite = [](TDateTime& value) {
    if (!std::isfinite(value))
      value = 0;
  };
  for (TConfigEventRecord& event : contents.Events) {
    TConfigEventValues& values = event.Values;
    values.Interval = std::max(values.Interval, config_file::kMinEventInterval);
    finite(values.StartDate);
    finite(values.EndDate);
    finite(values.StartTime);
    finite(values.EndTime);
    finite(event.LastRun);
  }
}

} // namespace qorvan
