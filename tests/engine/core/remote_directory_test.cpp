/*
 * Runs directory, transaction, table list and password calls of a remote session against a
 * recording server, and checks both their results and the exact requests they caused. DataPeer
 * logs each request before replying, so once a client call has its reply the log already holds
 * that request. Tests compare the log by position and by length, which makes a missing or an extra
 * request show up. Some tests repeat the exchange with an older and a newer server version,
 * because the request bodies differ between them.
 */
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/core/remote_requests.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include "scripted_peer.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace qorvan {
namespace remote_directory_test {

using test::ScriptedPeer;

// One request as the peer saw it: its code and the values of its body.
struct TSeen {
  uint16_t Code = 0;
  // Each value is kept as raw bytes whatever type was packed: four for an Int32, one for a bool.
  // That is why the expectations are written with Int32Bytes and "\1".
  std::vector<std::string> Values;
};

// A server of `version` that answers each request with what `answer` packs for its code (an empty
// reply when no answer is given), and records what it was sent.
class DataPeer {
public:
  using TAnswer = std::function<void(uint16_t code, TFrameBuilder& reply)>;
  // The script uses the lock, the log and DropReplyTo through this, so FPeer is declared last: the
  // others exist before it starts and are destroyed after it. The version and the answer function
  // are captured by value because the parameters end with the constructor.
  DataPeer(int64_t version, TAnswer answer)
      : FPeer([this, version, answer](ScriptedPeer& p) {
          p.AnswerConnect(version);
          TFrameReader request;
          while (p.Read(request)) {
            TSeen seen;
            seen.Code = request.Header().Code;
            while (request.Remaining() > 0)
              seen.Values.push_back(request.String());
            {
              std::lock_guard guard(FLock);
              FSeen.push_back(seen);
            }
            // The request is logged before this check, so one whose reply is dropped still shows
            // in Seen().
            if (seen.Code == DropReplyTo) {
              p.Drop(); // the request arrived; its reply is lost with the connection
              return;
            }
            TFrameBuilder reply;
            reply.Begin(0);
            if (answer)
              answer(seen.Code, reply);
            p.Write(reply, version);
          }
        }) {}
  int32_t Port() const { return FPeer.Port(); }
  // Returns a copy made under the lock, because the script may still be adding entries.
  std::vector<TSeen> Seen() {
    std::lock_guard guard(FLock);
    return FSeen;
  }
  // The default matches none of the requests used here. Set it before the request in question is
  // sent, since the script reads it without the lock.
  uint16_t DropReplyTo = 0xFFFF;

private:
  std::mutex FLock;
  std::vector<TSeen> FSeen;
  ScriptedPeer FPeer;
};

// Gives the four bytes of an Int32 as they stand in a body, lowest byte first: 42 becomes 2A 00 00
// 00 and 300 becomes 2C 01 00 00.
std::string Int32Bytes(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

class RemoteDirectoryScripted : public ::testing::Test {
protected:
  // The session is returned already connected, so the peer has to exist before this is called.
  TDataSession& Client(int32_t port) {
    TDataSession& session = DataEngine().StartDataSession();
    FSessions.push_back(&session);
    session.SetIsRemote(true);
    session.Port = port;
    session.TimeOut = static_cast<uint16_t>(qorvan::test::HangGuardMs() / 1000);
    session.Remote().Connect();
    return session;
  }
  ~RemoteDirectoryScripted() override {
    for (TDataSession* session : FSessions)
      DataEngine().CloseDataSession(session);
  }
  std::vector<TDataSession*> FSessions;
};

TEST_F(RemoteDirectoryScripted, DirectoriesOpenByNameShareOneServerDirectoryAndCloseOnTheLastUse) {
  for (int64_t version : {41600, 44300}) {
    SCOPED_TRACE(version);
    DataPeer peer(version, [](uint16_t code, TFrameBuilder& reply) {
      if (code == data_request::kOpenDataDirectory) {
        reply.PackInt32(42);
        reply.PackBool(true);
      }
    });
    TDataSession& session = Client(peer.Port());
    TOpenDirectoryOptions options;
    options.KeepSharedTablesOpen = true;
    // The folder is not sent to the server: the expected body below holds the name, plus the
    // keep-open flag for servers that know it.
    TDataDirectory* first = session.OpenDataDirectory("Estoque", "/ignored/path", options);
    // The name matches despite its spaces and case, so the same object comes back with its use
    // count raised to 2.
    TDataDirectory* second = session.OpenDataDirectory(" estoque ", "");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->RemoteID(), 42);
    EXPECT_TRUE(first->ReadOnly());
    EXPECT_TRUE(first->IsRemote());
    EXPECT_EQ(first->UseCount(), 2);
    session.CloseDataDirectory(first);
    session.CloseDataDirectory(second);
    EXPECT_FALSE(session.HasOpenDirectories());
    std::vector<TSeen> seen = peer.Seen();
    // Two opens and two closes make three requests. Both opens reach the server, but only the
    // close that brings the use count to 0 does.
    ASSERT_EQ(seen.size(), 3u);
    std::vector<std::string> openBody = {"Estoque"};
    if (version >= kVersionKeepTablesOpen)
      openBody.push_back(std::string(1, '\1'));
    EXPECT_EQ(seen[0].Code, data_request::kOpenDataDirectory);
    EXPECT_EQ(seen[0].Values, openBody);
    EXPECT_EQ(seen[1].Code, data_request::kOpenDataDirectory);
    EXPECT_EQ(seen[2].Code, data_request::kCloseDataDirectory);
    EXPECT_EQ(seen[2].Values, std::vector<std::string>{Int32Bytes(42)});
    session.Remote().Disconnect();
  }
}

TEST_F(RemoteDirectoryScripted, TransactionsRunOnTheServerWithTheTableListFromVersion406) {
  for (int64_t version : {40500, 44300}) {
    SCOPED_TRACE(version);
    DataPeer peer(version, [](uint16_t code, TFrameBuilder& reply) {
      if (code == data_request::kOpenDataDirectory) {
        reply.PackInt32(9);
        reply.PackBool(false);
      }
    });
    TDataSession& session = Client(peer.Port());
    TDataDirectory* directory = session.OpenDataDirectory("db", "");
    directory->StartTransaction({"T04_MATE", "T19_SAI1"});
    EXPECT_TRUE(directory->InTransaction());
    directory->StartTransaction(); // already in one: nothing sent
    // With true as the first argument the work is committed but the transaction goes on; the next
    // commit, with false, ends it.
    directory->CommitTransaction(true, false);
    EXPECT_TRUE(directory->InTransaction());
    directory->CommitTransaction(false, true);
    EXPECT_FALSE(directory->InTransaction());
    directory->RollbackTransaction(); // none running: nothing sent
    directory->StartTransaction();
    directory->RollbackTransaction();
    EXPECT_FALSE(directory->InTransaction());
    std::vector<TSeen> seen = peer.Seen();
    // The open, a start, two commits, a start and a rollback make six. The nested start and the
    // idle rollback add nothing.
    ASSERT_EQ(seen.size(), 6u);
    std::vector<std::string> start = {Int32Bytes(9)};
    if (version >= kVersionTransactionTables)
      start = {Int32Bytes(9), Int32Bytes(2), "T04_MATE", "T19_SAI1"};
    EXPECT_EQ(seen[1].Code, data_request::kStartTransaction);
    EXPECT_EQ(seen[1].Values, start);
    EXPECT_EQ(seen[2].Code, data_request::kCommitTransaction);
    // The two flags travel in the reverse order of the arguments: CommitTransaction(true, false)
    // sends 0 and then 1. The zero byte is built with a count because a "\0" literal would convert
    // to an empty string.
    EXPECT_EQ(seen[2].Values, (std::vector<std::string>{Int32Bytes(9), std::string(1, '\0'), "\1"}));
    EXPECT_EQ(seen[3].Values, (std::vector<std::string>{Int32Bytes(9), "\1", std::string(1, '\0')}));
    EXPECT_EQ(seen[4].Code, data_request::kStartTransaction);
    EXPECT_EQ(seen[5].Code, data_request::kRollbackTransaction);
    EXPECT_EQ(seen[5].Values, std::vector<std::string>{Int32Bytes(9)});
    session.Remote().Disconnect();
  }
}

TEST_F(RemoteDirectoryScripted, TableNamesAndExistenceComeFromTheServerAndBadCountsAreRefused) {
  // The peer reads this by reference, so the test can later make the count disagree with the two
  // names that are still packed.
  int32_t count = 2;
  DataPeer peer(kEngineVersion, [&count](uint16_t code, TFrameBuilder& reply) {
    if (code == data_request::kOpenDataDirectory) {
      reply.PackInt32(5);
      reply.PackBool(false);
    } else if (code == data_request::kGetTableNames) {
      reply.PackInt32(count);
      reply.PackString("T01_USUA");
      reply.PackString("T04_MATE");
    } else if (code == data_request::kTableExists) {
      reply.PackBool(true);
    }
  });
  TDataSession& session = Client(peer.Port());
  TDataDirectory* directory = session.OpenDataDirectory("db", "");
  // The old entry must be gone afterwards: the list is replaced, not added to.
  std::vector<std::string> names = {"stale"};
  directory->ListTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"T01_USUA", "T04_MATE"}));
  EXPECT_TRUE(directory->DataTableExists(CutTableName("T04_MATE"), false, false));
  EXPECT_FALSE(
      directory->DataTableExists(CutTableName("T04_MATE"), true, false)); // open tables only: no request
  // Only two names follow the count. 3 is one too many, -1 is negative, and 1 << 30 would ask for
  // a huge amount of memory if space were made before the check.
  for (int32_t bad : {3, -1, 1 << 30}) {
    count = bad;
    try {
      directory->ListTableNames(names);
      ADD_FAILURE() << "count " << bad << " accepted";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_UNCOMPRESS);
    }
  }
  EXPECT_TRUE(session.Connected()); // a bad reply is an error, the connection stays
  std::vector<TSeen> seen = peer.Seen();
  // The open, the good list, one existence check and three bad lists make six; the check for open
  // tables only is not among them.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].Values, (std::vector<std::string>{Int32Bytes(5), "T04_MATE"}));
  session.Remote().Disconnect();
}

TEST_F(RemoteDirectoryScripted, PasswordsAndMemoryTablesAreServerRequests) {
  // With no answer function each reply has an empty body, which is enough because these calls
  // expect no values back.
  DataPeer peer(kEngineVersion, nullptr);
  TDataSession& session = Client(peer.Port());
  session.AddPassword("segredo");
  session.DeletePassword("segredo");
  session.DeleteAllPasswords();
  session.RemoveAllRemoteMemoryTables();
  EXPECT_EQ(session.PasswordCount(), 0); // nothing is kept on the client
  std::vector<TSeen> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].Code, data_request::kAddPassword);
  EXPECT_EQ(seen[0].Values, std::vector<std::string>{"segredo"});
  EXPECT_EQ(seen[1].Code, data_request::kDeletePassword);
  EXPECT_EQ(seen[2].Code, data_request::kDeleteAllPasswords);
  EXPECT_TRUE(seen[2].Values.empty());
  EXPECT_EQ(seen[3].Code, data_request::kRemoveMemoryTables);
  ASSERT_EQ(seen[3].Values.size(), 1u);
  session.Remote().Disconnect();
}

TEST_F(RemoteDirectoryScripted, ACommitWhoseReplyWasLostIsNotSentAgain) {
  DataPeer peer(kEngineVersion, [](uint16_t code, TFrameBuilder& reply) {
    if (code == data_request::kOpenDataDirectory) {
      reply.PackInt32(3);
      reply.PackBool(false);
    }
  });
  // The commit reaches the server but the client never hears the result, so it cannot know whether
  // the work was saved. It must report that with an error of its own.
  peer.DropReplyTo = data_request::kCommitTransaction;
  TDataSession& session = Client(peer.Port());
  TDataDirectory* directory = session.OpenDataDirectory("db", "");
  directory->StartTransaction();
  try {
    directory->CommitTransaction(false, true);
    ADD_FAILURE() << "a lost commit reply passed";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTECOMMLOST);
  }
  std::vector<TSeen> seen = peer.Seen();
  // The open, the start and a single commit. A commit sent again after reconnecting would be a
  // fourth entry.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].Code, data_request::kCommitTransaction);
}

} // namespace remote_directory_test
} // namespace qorvan
