// A remote cursor's filters against a scripted server: the expression filter's packed tree goes in the
// old numbering of token kinds to a 4.05 server (with that version's request and reply values) and in
// the current one to a 4.43 server; the server's question about a record of a callback filter is
// answered by the cursor's filter function.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_requests.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "../core/scripted_peer.h"
#include "remote_cursor_peer.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace remote_cursor_filters_test {

using test::ScriptedPeer;

// What the peer saw of the client's filter requests.
struct TSeen {
  std::vector<int> Kinds;       // kinds of the packed tree's tokens, root first
  size_t ExpressionValues = 0;  // values of request 720
  std::vector<uint8_t> Answers; // the client's answers to filter questions
};

void CollectKinds(const TExpToken& token, std::vector<int>& kinds) {
  kinds.push_back(static_cast<int>(token.TokenType));
  if (token.LeftExpToken())
    CollectKinds(*token.LeftExpToken(), kinds);
  if (token.RightExpToken())
    CollectKinds(*token.RightExpToken(), kinds);
  for (int i = 0; i < token.ArgumentCount(); ++i)
    CollectKinds(*token.GetArgumentExpToken(i), kinds);
}

// Serves one database, one cursor, its filters and two questions about records of a callback filter
// while activating it (Qtde 7 and Qtde 8).
void Serve(ScriptedPeer& peer, int64_t version, TSeen& seen) {
  peer.AnswerConnect(version);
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
      test::PackPeerDescription(reply, 4, version >= 41600);
      test::PackPeerCursorInfo(reply);
      reply.PackByte(kPhysicalOrderPos);
      break;
    case cursor_request::kAddExpressionFilter: {
      request.Int32();
      request.Int32();
      const std::string_view packed = request.Next();
      std::unique_ptr<TExpToken> tree;
      UnpackExpTokens(std::span(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()), tree);
      CollectKinds(*tree, seen.Kinds);
      seen.ExpressionValues = 3;
      while (request.Remaining() > 0) {
        request.Next();
        ++seen.ExpressionValues;
      }
      reply.PackInt32(3);
      reply.PackByte(olFull);
      break;
    }
    case cursor_request::kAddCallbackFilter:
      reply.PackInt32(4);
      break;
    case cursor_request::kActivateFilter: {
      request.Int32();
      request.Next();
      request.Next();
      request.Next();
      if (request.Int32() == 4) {
        for (int32_t quantity : {7, 8}) {
          TFrameBuilder question;
          question.Begin(QORVAN_REMOTECALLBACK);
          question.PackWord(server_callback::kFilter);
          std::vector<uint8_t> record(test::kPeerRecordLength, 0);
          record[25] = 1;
          PutInt32(record.data() + 26, quantity);
          question.Pack(record.data(), record.size());
          question.PackInt32(quantity);
          if (version >= 44000)
            question.PackInt32(5);
          peer.Write(question);
          TFrameReader answer;
          if (!peer.Read(answer))
            return;
          seen.Answers.push_back(answer.Header().Code == 780 ? answer.Byte() : 0xFF);
        }
      }
      if (version >= 40600)
        reply.PackDouble(0.25);
      test::PackPeerCursorInfo(reply);
      break;
    }
    default:
      break;
    }
    peer.Write(reply);
  }
}

TEST(RemoteCursorFilters, TreesGoInThePeersNumberingAndFilterQuestionsAreAnswered) {
  for (int64_t version : {int64_t{40500}, kEngineVersion}) {
    SCOPED_TRACE(version);
    TSeen seen;
    ScriptedPeer peer([&](ScriptedPeer& p) { Serve(p, version, seen); });
    TDataSession& session = DataEngine().StartDataSession();
    session.SetIsRemote(true);
    session.Port = peer.Port();
    session.TimeOut = static_cast<uint16_t>(qorvan::test::HangGuardMs() / 1000);
    session.Remote().Connect();
    TDataDirectory* directory = session.OpenDataDirectory("db", "");
    {
      TDataCursor cursor(*directory);
      cursor.SetTableName("estoque");
      cursor.OpenCursor();
      const int32_t expression = cursor.AddFilter(nullptr, "Qtde BETWEEN 1 AND 5", nullptr, false, {}, {});
      EXPECT_EQ(expression, 3);
      EXPECT_EQ(cursor.FilterOptimizeLevel(), olFull);
      cursor.ActivateFilter(expression);
      EXPECT_EQ(cursor.FilterExecutionTime(), version >= 40600 ? 0.25 : 0.0);

      std::vector<int32_t> asked;
      const int32_t callback = cursor.AddFilter(
          nullptr, "", nullptr, false,
          [&asked](TClientData*, TDataCursor&, uint16_t size, const uint8_t* record, int32_t number) {
            asked.push_back(number);
            return size == test::kPeerRecordLength && GetInt32(record + 26) == 8;
          },
          {});
      EXPECT_EQ(callback, 4);
      EXPECT_EQ(cursor.FilterOptimizeLevel(), olPartial); // an index serves the first, a scan the second
      cursor.ActivateFilter(callback);
      EXPECT_EQ(asked, (std::vector<int32_t>{7, 8}));
    }
    if (version == 40500) {
      EXPECT_EQ(seen.Kinds, (std::vector<int>{12, 4, 5, 5}));
      EXPECT_EQ(seen.ExpressionValues, 7u); // one spare value before CalculateCosts
    } else {
      EXPECT_EQ(seen.Kinds, (std::vector<int>{etEXTBINARY, etFIELD, etCONST, etCONST}));
      EXPECT_EQ(seen.ExpressionValues, 6u);
    }
    EXPECT_EQ(seen.Answers, (std::vector<uint8_t>{0, 1}));
    session.CloseDataDirectory(directory);
    session.Remote().Disconnect();
    DataEngine().CloseDataSession(&session);
  }
}

} // namespace remote_cursor_filters_test
} // namespace qorvan
