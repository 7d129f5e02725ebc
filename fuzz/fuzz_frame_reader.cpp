// Arbitrary bytes against both ends of the remote protocol.
//
// Server end: the input becomes what one peer sends to a real server on loopback. The first byte picks
// the road. Bit 0 clear: the rest goes out as it is; set: the rest is cut into chunks (a 2-byte length
// each) and every chunk becomes a frame with a good signature and total size, its first byte the
// compression byte, the next two the request code and the next four the announced body size, so the
// fuzzer reaches the dispatcher and the handlers. Bit 1 set: a proper connect goes first, so what
// follows meets a session that waits for its login (the pre-login road: small frames, login deadline,
// reconnects, requests before a login). Bit 2 set (with bit 1): every chunk is a login block, padded to
// whole cipher blocks and enciphered with the server's key, so the fuzzer reaches the block's parser and
// the password checks. Bit 3 set (with bit 0): a connect, a login and the opening of a database with a
// cursor on its table (database and cursor handle 1) go first, so the chunks reach the data requests of
// a logged-in session (cursors, records, record blocks, BLOBs, transactions, backups). Bit 4 set (with
// bits 0 and 3): every chunk is laid over the body of a healthy stream load (580: cursor 1 at its start,
// a table stream of the table's records, mode, switches), so the fuzzer reaches the stream's reading in
// all three modes, a cached-updates load putting its failed records to the peer included. Whatever the peer
// sends, the server answers only with well-formed replies,
// closes the connection, or stays silent; a real client must still log in afterwards (checked every
// 256 inputs).
//
// Client end: the input is a reply as the client's reader takes it: prepared, then read as a connect
// reply and as an error reply. Only the engine's own errors may come out.

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/core/remote_frame.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include "fuzz_support.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/socket.h>

using namespace qorvan;

namespace {

// The body of a healthy stream load on cursor 1, made when the database is (stream road).
qorvan::fuzz::TBytes& StreamLoadBody() {
  static qorvan::fuzz::TBytes body;
  return body;
}

// Cursor 1 at its start, the table's records as a plain stream, mode 0, no progress, errors sent.
qorvan::fuzz::TBytes MakeStreamLoadBody(TDataCursor& cursor) {
  std::vector<uint8_t> stream;
  cursor.SaveToStream(stream, 0, false);
  TFrameBuilder builder;
  builder.Begin(580);
  builder.PackInt32(1);
  const std::vector<uint8_t> bookmark(cursor.BookmarkSize(), 0);
  builder.Pack(bookmark.data(), bookmark.size());
  builder.PackBool(true);
  builder.PackBool(false);
  builder.PackInt32(static_cast<int32_t>(stream.size()));
  builder.Pack(stream.data(), stream.size());
  builder.PackByte(0);
  builder.PackBool(false);
  builder.PackBool(true);
  builder.End(kEngineVersion, 0, nullptr);
  return qorvan::fuzz::TBytes(builder.Data() + frame::kHeaderSize,
                              builder.Data() + frame::kHeaderSize + builder.BodySize());
}

// The database the data road opens: one table of every kind of field the handlers treat apart.
const std::string& DatabaseFolder() {
  static qorvan::fuzz::TFuzzFolder* folder = [] {
    auto* made = new qorvan::fuzz::TFuzzFolder(); // lives for the whole run
    InstallSharedIndexFile();
    TDataSession& local = DataEngine().StartDataSession();
    TDataDirectory* directory = local.OpenDataDirectory("Local", made->Path());
    for (const char* text : {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), Ok BOOLEAN, Photo BLOB, "
                             "PRIMARY KEY (Code))",
                             "INSERT INTO itens (Code, Name, Ok) VALUES (10, 'dez', TRUE)",
                             "INSERT INTO itens (Code, Name, Ok) VALUES (20, 'vinte', FALSE)"}) {
      TQueryStatement statement(*directory);
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
    }
    {
      TDataCursor cursor(*directory);
      cursor.SetTableName("itens");
      cursor.OpenCursor();
      StreamLoadBody() = MakeStreamLoadBody(cursor);
      cursor.CloseCursor(false);
    }
    DataEngine().CloseDataSession(&local);
    return made;
  }();
  return folder->Path();
}

TDataServer& Server() {
  static TDataServer* server = [] {
    TConfiguration::SetFastPasswordHashes(true);
    const std::string& folder = DatabaseFolder();
    DataEngine().IsServer = true;
    TServerSettings settings;
    settings.MainAddress = "127.0.0.1";
    auto* created = new TDataServer(settings); // lives for the whole run
    created->Limits().FrameDeadlineMs = 200;
    created->Limits().LoginDeadlineMs = 1000;
    created->Limits().LoginRefusalDelayMs = 0;
    created->Limits().MaxLoginRefusalDelayMs = 0;
    created->Limits().IdleTimeoutMs = 500;
    created->Limits().MaxFrameSize = 1 << 20;
    created->Configuration().AddUser("fuzz", TSecretText("fuzzpw"), "", true, 60000);
    bool directoryError = false;
    created->Configuration().AddDatabase("fuzzdb", "", folder, directoryError);
    created->Configuration().AddDatabaseUser("fuzzdb", "fuzz", (1 << 11) - 1);
    // Sessions of earlier inputs (dead, perhaps in a transaction) go at the next sweep, each second.
    TServerConfigValues values = created->Configuration().GetServer();
    values.MaxDeadSessions = 0;
    created->Configuration().ModifyServer(values);
    created->SetDeadSessionInterval(1);
    created->StartMainServer();
    return created;
  }();
  return *server;
}

std::vector<uint8_t> Framed(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  while (size >= 2) {
    size_t length = std::min<size_t>(GetFixed16(data), size - 2);
    const uint8_t* chunk = data + 2;
    data += 2 + length;
    size -= 2 + length;
    std::vector<uint8_t> frame(frame::kHeaderSize, 0);
    TFrameHeader header;
    header.Signature = DataEngine().SignatureDigest();
    size_t body = length > 7 ? length - 7 : 0;
    header.Compression = length > 0 ? chunk[0] : 0;
    header.Code = length > 2 ? GetFixed16(chunk + 1) : 0;
    header.BodySize = length > 6 ? GetInt32(chunk + 3) : static_cast<int32_t>(body);
    header.TotalSize = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(body)));
    EncodeFrameHeader(header, frame.data());
    if (body)
      frame.insert(frame.end(), chunk + 7, chunk + 7 + body);
    frame.resize(static_cast<size_t>(header.TotalSize), 0);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// The chunks (a 2-byte length each), each laid over the healthy stream load, as 580 requests.
std::vector<uint8_t> StreamLoadFrames(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  while (size >= 2) {
    const size_t length = std::min<size_t>(GetFixed16(data), size - 2);
    const qorvan::fuzz::TBytes body = qorvan::fuzz::LayOver(StreamLoadBody(), data + 2, length);
    data += 2 + length;
    size -= 2 + length;
    TFrameHeader header;
    header.Signature = DataEngine().SignatureDigest();
    header.Code = 580;
    header.BodySize = static_cast<int32_t>(body.size());
    header.TotalSize = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(body.size())));
    std::vector<uint8_t> frame(static_cast<size_t>(header.TotalSize), 0);
    EncodeFrameHeader(header, frame.data());
    std::copy(body.begin(), body.end(), frame.begin() + frame::kHeaderSize);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

// The chunks (a 2-byte length each) as login requests, each block enciphered as a client does.
std::vector<uint8_t> LoginFrames(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  TMD5Digest key = MD5String(DataEngine().BuiltInPassword.Reveal());
  while (size >= 2) {
    size_t length = std::min<size_t>(GetFixed16(data), size - 2);
    std::vector<uint8_t> block(data + 2, data + 2 + length);
    data += 2 + length;
    size -= 2 + length;
    block.resize((block.size() + 7) / 8 * 8, 0);
    auto cipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
    DataEngine().Hooks().Encrypt(*cipher, block.data(), block.size());
    TFrameBuilder login;
    login.Begin(request::kLogin);
    login.PackInt32(static_cast<int32_t>(block.size()));
    login.Pack(block.data(), block.size());
    login.End(kEngineVersion, 0, nullptr);
    out.insert(out.end(), login.Data(), login.Data() + login.Size());
  }
  return out;
}

std::vector<uint8_t> ConnectFrame() {
  TFrameBuilder connect;
  connect.Begin(request::kConnect);
  connect.PackInt64(kEngineVersion);
  connect.PackBool(false);
  connect.PackString("fuzzpeer");
  connect.PackInt32(1);
  connect.End(kEngineVersion, 0, nullptr);
  return std::vector<uint8_t>(connect.Data(), connect.Data() + connect.Size());
}

// Connect, login, database 1, cursor 1 open on "itens": what a logged-in client has done before its data
// requests.
std::vector<uint8_t> DataRoadFrames() {
  std::vector<uint8_t> out = ConnectFrame();
  const auto add = [&out](uint16_t code, const std::function<void(TFrameBuilder&)>& pack) {
    TFrameBuilder frame;
    frame.Begin(code);
    pack(frame);
    frame.End(kEngineVersion, 0, nullptr);
    out.insert(out.end(), frame.Data(), frame.Data() + frame.Size());
  };
  const std::string user = "fuzz", password = "fuzzpw";
  std::vector<uint8_t> block((user.size() + password.size() + 2 + 7) / 8 * 8, 0);
  block[0] = static_cast<uint8_t>(user.size());
  std::copy(user.begin(), user.end(), block.begin() + 1);
  block[1 + user.size()] = static_cast<uint8_t>(password.size());
  std::copy(password.begin(), password.end(), block.begin() + 2 + static_cast<ptrdiff_t>(user.size()));
  TMD5Digest key = MD5String(DataEngine().BuiltInPassword.Reveal());
  auto cipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
  DataEngine().Hooks().Encrypt(*cipher, block.data(), block.size());
  add(request::kLogin, [&](TFrameBuilder& frame) {
    frame.PackInt32(static_cast<int32_t>(block.size()));
    frame.Pack(block.data(), block.size());
  });
  // Locks held by an earlier input's session are given up on at once.
  add(request::kSessionParams, [](TFrameBuilder& frame) {
    frame.PackBool(false);
    frame.PackBool(false);
    frame.PackByte(1);
    frame.PackWord(1);
    frame.PackByte(0);
    frame.PackWord(20);
  });
  add(60, [](TFrameBuilder& frame) {
    frame.PackString("fuzzdb");
    frame.PackBool(false);
  });
  add(140, [](TFrameBuilder& frame) { frame.PackInt32(1); });
  add(150, [](TFrameBuilder& frame) {
    frame.PackInt32(1);
    frame.PackString("itens");
    frame.PackBool(false);
    frame.PackBool(false);
  });
  return out;
}

void AgainstServer(const uint8_t* data, size_t size) {
  TDataServer& server = Server();
  const uint8_t road = size > 0 ? data[0] : 0;
  const uint8_t* rest = data + (size > 0);
  const size_t restSize = size > 0 ? size - 1 : 0;
  const bool dataRoad = (road & 9) == 9;
  std::vector<uint8_t> bytes = dataRoad     ? DataRoadFrames()
                               : (road & 2) ? ConnectFrame()
                                            : std::vector<uint8_t>();
  std::vector<uint8_t> tail = dataRoad && (road & 16)        ? StreamLoadFrames(rest, restSize)
                              : !dataRoad && (road & 6) == 6 ? LoginFrames(rest, restSize)
                              : (road & 1)                   ? Framed(rest, restSize)
                                                             : std::vector<uint8_t>(rest, rest + restSize);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  TSocket peer = TSocket::ConnectTo("127.0.0.1", server.MainPort(), 1000);
  if (!peer.Valid())
    std::abort();
  peer.WriteAll(bytes.data(), bytes.size(), 1000);
  ::shutdown(peer.Fd(), SHUT_WR);
  for (int replies = 0; replies < 256; ++replies) {
    std::vector<uint8_t> reply;
    TReceiveLimits limits;
    limits.IdleWaitMs = 2000;
    limits.FrameDeadlineMs = 2000;
    TReceiveResult result = ReceiveFrame(peer, reply, limits);
    if (result == TReceiveResult::Nothing)
      std::abort(); // the server must close a connection whose peer has stopped sending
    if (result == TReceiveResult::Broken)
      break; // a close, possibly between frames
    TFrameReader reader;
    try {
      // Replies after the first may be enciphered; only the header's shape is checked for those.
      if (replies == 0)
        reader.Prepare(std::move(reply), nullptr);
    } catch (const EQORVANEngineError&) {
      std::abort(); // the server wrote a reply that does not hold together
    }
  }
}

void ClientReader(const uint8_t* data, size_t size) {
  TFrameReader reader;
  try {
    reader.Prepare(std::vector<uint8_t>(data, data + size), nullptr, 1 << 20);
    reader.Int32();
    reader.Int64();
    reader.Int32();
    reader.Skip();
    reader.String();
  } catch (const EQORVANEngineError&) {
  }
  try {
    reader.Prepare(std::vector<uint8_t>(data, data + size), nullptr, 1 << 20);
    for (int i = 0; i < 8; ++i)
      reader.String();
    reader.Int32();
    reader.Int32();
  } catch (const EQORVANEngineError&) {
  }
}

void RealClientLogsIn() {
  TDataSession& session = DataEngine().StartDataSession();
  session.SetIsRemote(true);
  session.Port = Server().MainPort();
  session.TimeOut = 5;
  session.UserName = "fuzz";
  session.Password = TSecretText("fuzzpw");
  session.Remote().Connect();
  session.Remote().Login();
  if (!session.LoggedIn())
    std::abort();
  DataEngine().CloseDataSession(&session);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint64_t runs = 0;
  ClientReader(data, size);
  AgainstServer(data, size);
  if (++runs % 256 == 0)
    RealClientLogsIn();
  return 0;
}
