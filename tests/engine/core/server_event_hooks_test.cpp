/*
 * Packs a server log record into its fixed 416-byte form and back, and checks when the event hooks
 * run. The record test fills some texts past their limits, so the same bytes prove both the layout
 * and the cut. The hook test switches the shared engine between client and server mode and puts
 * its old mode back at the end.
 */
#include "engine/core/data_engine.h"
#include "engine/core/server_event_hooks.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace server_event_hooks_test {

TEST(ServerLogRecord, FieldsSitAtTheirOffsetsAndLongTextsAreCut) {
  TDataLogRecord record;
  record.DateTime = 46000.25;
  record.Category = lcWarning;
  record.EventType = leInvalidLogin;
  record.Text = std::string(300, 't');
  record.ServerVersion = 44300;
  record.ClientVersion = 44300;
  record.ClientAddress = std::string(70, '1');
  record.ClientEncrypted = true;
  record.ClientUser = std::string(40, 'u');
  record.ClientRequest = 20;
  record.ClientRequestName = "REQUEST_LOGIN";
  record.ClientThread = 1234;
  record.ClientSession = 7;
  auto bytes = record.ToBytes();
  ASSERT_EQ(bytes.size(), 416u);
  // Each text is a length byte followed by room for its longest value: the address length sits at
  // 282, its 60 characters end at 342, and the encrypted flag follows at 343.
  EXPECT_EQ(bytes[8], lcWarning);
  EXPECT_EQ(bytes[9], leInvalidLogin);
  EXPECT_EQ(bytes[10], 255);
  EXPECT_EQ(bytes[282], 60);
  EXPECT_EQ(bytes[343], 1);
  EXPECT_EQ(bytes[344], 30);
  EXPECT_EQ(bytes[375], 20);
  EXPECT_EQ(bytes[377], 13);
  EXPECT_EQ(bytes[412], 7);
  TDataLogRecord back = TDataLogRecord::FromBytes(bytes);
  EXPECT_EQ(back.Text, std::string(255, 't'));
  EXPECT_EQ(back.ClientAddress, std::string(60, '1'));
  EXPECT_EQ(back.ClientUser, std::string(30, 'u'));
  EXPECT_EQ(back.ClientRequestName, "REQUEST_LOGIN");
  EXPECT_EQ(back.ClientThread, 1234);
  EXPECT_EQ(back.DateTime, 46000.25);
}

TEST(ServerEventHooks, HooksAreCalledOnlyInServerMode) {
  TServerEventHooks hooks;
  int logged = 0;
  hooks.SetServerLogEventCallback([&](const TDataLogRecord&) { ++logged; });
  hooks.SetServerLogCountCallback([](int32_t& count) { count = 5; });
  bool wasServer = DataEngine().IsServer;
  DataEngine().IsServer = false;
  // Outside server mode the record hook is skipped, which is why the count below is 1 after two
  // calls.
  hooks.LogServerEvent({});
  EXPECT_EQ(hooks.GetServerLogCount(), 0);
  DataEngine().IsServer = true;
  hooks.LogServerEvent({});
  EXPECT_EQ(hooks.GetServerLogCount(), 5);
  EXPECT_EQ(logged, 1);
  // Without a record hook a zeroed record comes back.
  EXPECT_EQ(hooks.GetServerLogRecord(1).ToBytes(), (std::array<uint8_t, 416>{}));
  DataEngine().IsServer = wasServer;
}

} // namespace server_event_hooks_test
} // namespace qorvan
