// A remote cursor against a scripted peer that sends replies whose sizes do not fit: each is refused
// with 15002 before anything is read past it, and the connection stays.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_requests.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "../core/scripted_peer.h"
#include "remote_cursor_peer.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace remote_cursor_test {

using test::ScriptedPeer;

constexpr uint16_t kRecordLength = test::kPeerRecordLength;

// What the peer gets wrong.
struct TFault {
  const char* Name;
  uint16_t FieldSize = 4;             // the field's DataSize in the description
  size_t RecordBytes = kRecordLength; // the record of a next reply
  size_t BookmarkBytes = 4;           // the bookmark of every cursor information block
};

void PackCursorInfo(TFrameBuilder& reply, const TFault& fault) {
  test::PackPeerCursorInfo(reply, fault.BookmarkBytes);
}

void PackDescription(TFrameBuilder& reply, const TFault& fault) {
  test::PackPeerDescription(reply, fault.FieldSize);
}

// Serves one database, one cursor on one table in physical order and its next reads, as `fault` says.
void Serve(ScriptedPeer& peer, const TFault& fault) {
  peer.AnswerConnect(kEngineVersion);
  TFrameReader request;
  while (peer.Read(request)) {
    TFrameBuilder reply;
    reply.Begin(0);
    switch (request.Header().Code) {
    case data_request::kOpenDataDirectory:
      reply.PackInt32(1);
      reply.PackBool(false);
      break;
    case cursor_request::kCreateCursor:
      reply.PackInt32(5);
      break;
    case cursor_request::kOpenCursor:
      PackDescription(reply, fault);
      PackCursorInfo(reply, fault);
      reply.PackByte(kPhysicalOrderPos);
      break;
    case cursor_request::kGetNextRecord: {
      reply.PackWord(0);
      PackCursorInfo(reply, fault);
      std::vector<uint8_t> record(fault.RecordBytes, 0);
      reply.Pack(record.data(), record.size());
      break;
    }
    default:
      break;
    }
    peer.Write(reply);
  }
}

TEST(RemoteCursorReplies, SizesThatDoNotFitAreRefusedAndTheConnectionStays) {
  const TFault faults[] = {
      {"field past the record", 20},
      {"record of another size", 4, kRecordLength + 1},
      {"short record", 4, 3},
      {"bookmark of another size", 4, kRecordLength, 9},
  };
  for (const TFault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    ScriptedPeer peer([&fault](ScriptedPeer& p) { Serve(p, fault); });
    TDataSession& session = DataEngine().StartDataSession();
    session.SetIsRemote(true);
    session.Port = peer.Port();
    session.TimeOut = static_cast<uint16_t>(qorvan::test::HangGuardMs() / 1000);
    session.Remote().Connect();
    TDataDirectory* directory = session.OpenDataDirectory("db", "");
    {
      // The cursor ends before its directory.
      TDataCursor cursor(*directory);
      cursor.SetTableName("estoque");
      uint16_t code = 0;
      try {
        cursor.OpenCursor();
        std::vector<uint8_t> record(cursor.RecordSize());
        cursor.GetNextRecord(record.data());
      } catch (const EQORVANEngineError& error) {
        code = error.ErrorCode();
      }
      EXPECT_EQ(code, QORVAN_UNCOMPRESS);
      EXPECT_TRUE(session.Connected());
    }
    session.CloseDataDirectory(directory);
    session.Remote().Disconnect();
    DataEngine().CloseDataSession(&session);
  }
}

} // namespace remote_cursor_test
} // namespace qorvan
