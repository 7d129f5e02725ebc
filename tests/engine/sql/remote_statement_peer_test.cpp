// A remote statement against scripted servers: the request and reply forms of older peers (4.03, 4.08,
// 4.10), requests whose reply was lost (never sent twice), and the log and stepped progress of an
// execution arriving in the order the server sent them.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/core/remote_requests.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"

#include "../core/scripted_peer.h"
#include "tests/support/test_scale.h"

#include <mutex>

namespace qorvan::test {
namespace remote_statement_peer_test {

constexpr uint16_t kOpen = 60, kCreate = 790, kPrepare = 800, kExecute = 810, kSave = 830, kProcedure = 1251;

// One request as the peer saw it: its code and how many values its body held.
struct TSeen {
  uint16_t Code = 0;
  size_t Values = 0;
};

// A server of `version`: opens database handle 3, makes statement 5, prepares an UPDATE of table
// "itens" (its parameter count only for peers above 4.03), executes it with 7 rows (a plan for peers
// from 4.11 when asked, after the callbacks of `callbacks`), and answers anything else with an empty
// reply; it drops the connection, without a reply, on the request `dropOn`.
class StatementPeer {
public:
  using TCallbacks = std::function<void(ScriptedPeer&)>;
  StatementPeer(int64_t version, uint16_t dropOn = 0, TCallbacks callbacks = {})
      : FPeer([this, version, dropOn, callbacks](ScriptedPeer& peer) {
          peer.AnswerConnect(version);
          TFrameReader request;
          while (peer.Read(request)) {
            TSeen seen{request.Header().Code, 0};
            bool genPlan = false;
            std::vector<std::string> values;
            while (request.Remaining() > 0)
              values.push_back(request.String());
            seen.Values = values.size();
            if (seen.Code == kExecute && version >= 41100 && values.size() >= 3)
              genPlan = values[values.size() - 4] == std::string(1, '\1');
            {
              std::lock_guard guard(FLock);
              FSeen.push_back(seen);
            }
            if (seen.Code == dropOn) {
              peer.Drop();
              return;
            }
            if (seen.Code == kExecute && callbacks)
              callbacks(peer);
            TFrameBuilder reply;
            reply.Begin(0);
            if (seen.Code == kOpen) {
              reply.PackInt32(3);
              reply.PackBool(false);
            } else if (seen.Code == kCreate) {
              reply.PackInt32(5);
            } else if (seen.Code == kPrepare) {
              reply.PackByte(sqlUpdate);
              for (int flag = 0; flag < 3; ++flag)
                reply.PackBool(false);
              if (version >= 40400)
                reply.PackInt32(0);
              reply.PackString("itens");
            } else if (seen.Code == kExecute) {
              reply.PackDouble(0.25);
              reply.PackInt32(7);
              if (genPlan) {
                reply.PackInt32(4);
                reply.PackString("plan");
              }
            } else if (seen.Code == kProcedure) {
              reply.PackWord(0);
            }
            peer.Write(reply, version);
          }
        }) {}
  int32_t Port() const { return FPeer.Port(); }
  std::vector<TSeen> Seen() {
    std::lock_guard guard(FLock);
    return FSeen;
  }
  // The number of values of the first request with that code; 0 when none came.
  size_t ValuesOf(uint16_t code) {
    for (const TSeen& seen : Seen())
      if (seen.Code == code)
        return seen.Values;
    return 0;
  }
  size_t Count(uint16_t code) {
    size_t count = 0;
    for (const TSeen& seen : Seen())
      count += seen.Code == code ? 1 : 0;
    return count;
  }

private:
  std::mutex FLock;
  std::vector<TSeen> FSeen;
  ScriptedPeer FPeer;
};

class RemoteStatementPeer : public ::testing::Test {
protected:
  ~RemoteStatementPeer() override {
    FStatement.reset();
    if (FSession != nullptr)
      DataEngine().CloseDataSession(FSession);
  }
  TQueryStatement& Statement(int32_t port) {
    FSession = &DataEngine().StartDataSession();
    FSession->SetIsRemote(true);
    FSession->Port = port;
    FSession->TimeOut = static_cast<uint16_t>(qorvan::test::HangGuardMs() / 1000);
    FSession->Remote().Connect();
    FStatement = std::make_unique<TQueryStatement>(*FSession->OpenDataDirectory("db", ""));
    return *FStatement;
  }
  int32_t Execute(TQueryStatement& statement, bool genPlan, std::string& plan) {
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, {}, genPlan, plan);
    return statement.RowsAffected();
  }

  TDataSession* FSession = nullptr;
  std::unique_ptr<TQueryStatement> FStatement;
};

// Each peer version gets the request forms it knows and its reply forms are read: text offsets from
// 4.09, the parameter count above 4.03, the plan flag and plan from 4.11.
TEST_F(RemoteStatementPeer, OlderPeersGetTheirFormsOfPrepareAndExecute) {
  struct Case {
    int64_t Version;
    size_t PrepareValues, ExecuteValues;
    const char* Plan;
  } cases[] = {
      {40300, 5, 5, ""},
      {40800, 5, 5, ""},
      {41000, 7, 5, ""},
      {44300, 7, 6, "plan"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.Version);
    StatementPeer peer(item.Version);
    TQueryStatement& statement = Statement(peer.Port());
    statement.PrepareStatement("UPDATE itens SET Qtde = 1", 4, 2);
    EXPECT_EQ(statement.StatementType(), sqlUpdate);
    EXPECT_EQ(statement.TableName(), "itens");
    std::string plan;
    EXPECT_EQ(Execute(statement, true, plan), 7);
    EXPECT_EQ(plan, item.Plan);
    EXPECT_EQ(peer.ValuesOf(kPrepare), item.PrepareValues);
    // handle, the parameter block's count (no parameters), [plan flag], progress, data lost, log
    EXPECT_EQ(peer.ValuesOf(kExecute), item.ExecuteValues);
    FStatement.reset();
    DataEngine().CloseDataSession(FSession);
    FSession = nullptr;
  }
}

// An execution, a saved result and a server procedure whose reply was lost are answered 11276 and
// never sent again: each may have changed data on the server.
TEST_F(RemoteStatementPeer, RequestsWhoseReplyWasLostAreNotSentAgain) {
  for (uint16_t code : {kExecute, kSave, kProcedure}) {
    SCOPED_TRACE(code);
    StatementPeer peer(44300, code);
    TQueryStatement& statement = Statement(peer.Port());
    statement.PrepareStatement("UPDATE itens SET Qtde = 1");
    try {
      std::string plan;
      if (code == kExecute)
        Execute(statement, false, plan);
      else if (code == kSave)
        statement.SaveResultToTable("db", "copia", false);
      else
        FSession->CallRemoteProcedure("Recalc", {}, nullptr, 0);
      ADD_FAILURE() << "a lost reply passed";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTECOMMLOST);
    }
    EXPECT_EQ(peer.Count(code), 1u);
    FStatement.reset();
    DataEngine().CloseDataSession(FSession);
    FSession = nullptr;
  }
}

// Log lines and stepped progress of an execution reach the statement's callbacks in the order the
// server sent them, before the execution's own reply.
TEST_F(RemoteStatementPeer, LogAndSteppedProgressArriveInOrder) {
  auto send = [](ScriptedPeer& peer, uint16_t type, const std::string& text, int percent) {
    TFrameBuilder callback;
    callback.Begin(QORVAN_REMOTECALLBACK);
    callback.PackWord(type);
    callback.PackString(text);
    if (percent >= 0)
      callback.PackWord(static_cast<uint16_t>(percent));
    peer.Write(callback);
  };
  StatementPeer peer(44300, 0, [&](ScriptedPeer& p) {
    send(p, 4, "Lendo", 10);
    send(p, 5, "linha um", -1);
    send(p, 4, "Gravando", 60);
    send(p, 5, "linha dois", -1);
    send(p, 4, "Gravando", 100);
  });
  TQueryStatement& statement = Statement(peer.Port());
  std::vector<std::string> seen;
  statement.SetSteppedProgressCallback(nullptr, [&](TClientData*, const std::string& step, uint16_t percent) {
    seen.push_back(step + "@" + std::to_string(percent));
  });
  statement.SetLogCallback(nullptr, [&](TClientData*, const std::string& text) { seen.push_back(text); });
  statement.PrepareStatement("UPDATE itens SET Qtde = 1");
  std::string plan;
  EXPECT_EQ(Execute(statement, false, plan), 7);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Lendo@10", "linha um", "Gravando@60", "linha dois", "Gravando@100"}));
}

} // namespace remote_statement_peer_test
} // namespace qorvan::test
