#pragma once

// A raw peer that speaks the data requests by hand on top of the server fixture: it builds request
// frames value by value, reads a cursor's table definition and state out of the replies, and makes
// record buffers from field values, so tests can send right and wrong requests alike.

#include "server_fixture.h"

#include "engine/index/index_file_format.h"
#include "engine/runtime/coding.h"
#include "engine/storage/data_file_format.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

// The cursor state block of a reply.
struct TRemoteState {
  int32_t RecordNumber = 0;
  int32_t PhysicalRecordNumber = 0;
  int32_t RecordCount = 0;
  int32_t PhysicalRecordsUsed = 0;
  int32_t LastAutoIncID = 0;
  double LastUpdated = 0;
  int32_t TotalRecordCount = 0;
  std::string Bookmark;
  bool IsBOF = false;
  bool IsEOF = false;
};

inline TRemoteState ReadState(TFrameReader& reply) {
  TRemoteState state;
  state.RecordNumber = reply.Int32();
  state.PhysicalRecordNumber = reply.Int32();
  state.RecordCount = reply.Int32();
  state.PhysicalRecordsUsed = reply.Int32();
  state.LastAutoIncID = reply.Int32();
  state.LastUpdated = reply.Double();
  state.TotalRecordCount = reply.Int32();
  state.Bookmark = reply.String();
  state.IsBOF = reply.Bool();
  state.IsEOF = reply.Bool();
  return state;
}

// What the table definition block tells a client about a table.
struct TRemoteTable {
  bool ReadOnly = false;
  TDataHeader Header;
  std::vector<TFieldDefinition> Fields;
  int IndexDefinitions = 0;

  const TFieldDefinition& Field(const std::string& name) const {
    for (const auto& field : Fields)
      if (field.FieldName == name)
        return field;
    throw std::runtime_error("no field " + name);
  }
  std::vector<uint8_t> EmptyRecord() const { return std::vector<uint8_t>(Header.RecordLength, 0); }
  void PutInteger(std::vector<uint8_t>& record, const std::string& name, int32_t value) const {
    const TFieldDefinition& field = Field(name);
    record[field.Offset] = 1;
    PutInt32(record.data() + field.Offset + 1, value);
  }
  // The bytes as given, without an end: the server must end the text itself.
  void PutRawText(std::vector<uint8_t>& record, const std::string& name, const std::string& text) const {
    const TFieldDefinition& field = Field(name);
    record[field.Offset] = 1;
    std::memset(record.data() + field.Offset + 1, 0, field.DataSize);
    std::memcpy(record.data() + field.Offset + 1, text.data(), std::min<size_t>(text.size(), field.DataSize));
  }
  void PutByte(std::vector<uint8_t>& record, const std::string& name, uint8_t value) const {
    const TFieldDefinition& field = Field(name);
    record[field.Offset] = 1;
    record[field.Offset + 1] = value;
  }
  int32_t Integer(const std::string& record, const std::string& name) const {
    return GetInt32(reinterpret_cast<const uint8_t*>(record.data()) + Field(name).Offset + 1);
  }
  std::string Text(const std::string& record, const std::string& name) const {
    const TFieldDefinition& field = Field(name);
    const char* start = record.data() + field.Offset + 1;
    return std::string(start, strnlen(start, field.DataSize));
  }
  uint8_t Byte(const std::string& record, const std::string& name) const {
    return static_cast<uint8_t>(record[Field(name).Offset + 1]);
  }
};

// Reads the definition block of a reply to request 150 (a peer of this engine's version).
inline TRemoteTable ReadTableDefinition(TFrameReader& reply) {
  TRemoteTable table;
  table.ReadOnly = reply.Bool();
  reply.Bool();
  table.Header = DecodeDataHeader(reinterpret_cast<const uint8_t*>(reply.Next().data()));
  reply.String(); // password
  for (int field = 0; field < table.Header.FieldCount; ++field)
    table.Fields.push_back(DecodeFieldDefinition(reinterpret_cast<const uint8_t*>(reply.Next().data())));
  const TIndexHeader indexHeader = DecodeIndexHeader(reinterpret_cast<const uint8_t*>(reply.Next().data()));
  for (int index = 0; index <= indexHeader.IndexCount; ++index, ++table.IndexDefinitions)
    reply.Next();
  reply.Next(); // full-text index
  reply.Next(); // BLOB header
  return table;
}

// Request builders.
using TPacker = std::function<void(TFrameBuilder&)>;

inline void PackBytes(TFrameBuilder& body, const std::vector<uint8_t>& bytes) {
  body.Pack(bytes.data(), bytes.size());
}
inline void PackBytes(TFrameBuilder& body, const std::string& bytes) {
  body.Pack(bytes.data(), bytes.size());
}
// The client's position: bookmark, BOF, EOF.
inline void PackPosition(TFrameBuilder& body, const TRemoteState& state) {
  PackBytes(body, state.Bookmark);
  body.PackBool(state.IsBOF);
  body.PackBool(state.IsEOF);
}

// Sends one request and reads its reply; the reply's code is Header().Code (0xFFFF when none came).
inline uint16_t Call(RawPeer& peer, uint16_t code, const TPacker& pack, TFrameReader& reply) {
  TFrameBuilder body;
  body.Begin(code);
  if (pack)
    pack(body);
  if (!peer.SendFrame(body) || !peer.ReadReply(reply))
    return 0xFFFF;
  return reply.Header().Code;
}

inline uint16_t Call(RawPeer& peer, uint16_t code, const TPacker& pack) {
  TFrameReader reply;
  return Call(peer, code, pack, reply);
}

// A peer of `version` logged in as `user`, with the server's database `database` open (60) and a cursor
// made on it (140); failures are test failures.
struct TPeerCursor {
  std::unique_ptr<RawPeer> Peer;
  int32_t Database = 0;
  int32_t Cursor = 0;
};
// A raw peer of `version` on `port`, logged in as `user`.
inline std::unique_ptr<RawPeer> LoggedInPeer(int32_t port, const std::string& user,
                                             const std::string& password, int64_t version = kEngineVersion) {
  auto peer = std::make_unique<RawPeer>(port);
  TFrameReader reply;
  EXPECT_TRUE(peer->SendConnect(version));
  EXPECT_TRUE(peer->ReadReply(reply));
  EXPECT_TRUE(peer->SendLogin(user, password));
  EXPECT_TRUE(peer->ReadReply(reply));
  EXPECT_EQ(reply.Header().Code, 0);
  return peer;
}

inline TPeerCursor ConnectWithCursor(int32_t port, int64_t version, const std::string& user,
                                     const std::string& password, const std::string& database) {
  TPeerCursor client;
  client.Peer = LoggedInPeer(port, user, password, version);
  RawPeer& peer = *client.Peer;
  TFrameReader reply;
  EXPECT_EQ(Call(
                peer, 60,
                [&](TFrameBuilder& body) {
                  body.PackString(database);
                  body.PackBool(false);
                },
                reply),
            0);
  client.Database = reply.Int32();
  EXPECT_EQ(Call(
                peer, 140, [&](TFrameBuilder& body) { body.PackInt32(client.Database); }, reply),
            0);
  client.Cursor = reply.Int32();
  return client;
}

} // namespace qorvan::test
