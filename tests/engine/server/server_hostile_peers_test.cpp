/*
 * Sends broken, stalled and massed connections to an in-process server and checks that it refuses
 * them without losing its ability to serve. Each test first sets the server limits it depends on,
 * then drives raw peers whose bytes are built by hand, so sizes and contents can contradict each
 * other. The malformed-frame and flood tests finish by logging in a real client through
 * ExpectServed, which is the proof that the server still works. The flood test also compares the
 * memory of the whole process, server included, before and after.
 */
#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"

#include <fstream>
#include <zlib.h>

namespace qorvan::test {
namespace server_hostile_peers_test {

using HostilePeers = ServerFixture;

// Skips the six characters of the "VmRSS:" label and lets stoul pass over the blanks and stop at
// the unit. The result is 0 when the file has no such line.
size_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stoul(line.substr(6));
  return 0;
}

// After each hostile peer a real client still logs in.
void ExpectServed(ServerFixture& fixture) {
  // The session stays in the fixture's client list after the logout and is closed when the fixture
  // is destroyed.
  TDataSession& client = fixture.LoggedInClient();
  EXPECT_TRUE(client.LoggedIn());
  client.Remote().Logout();
}

TEST_F(HostilePeers, MalformedFramesCloseTheConnectionOrGetAnErrorReplyAndTheServerGoesOn) {
  // The cap is 1 MiB while the bomb expands to 8 MiB. A run of one letter packs far below the cap,
  // so the announced frame size alone does not give it away.
  FServer->Limits().MaxFrameSize = 1 << 20;
  std::vector<uint8_t> bomb(8 << 20, 'A');
  uLongf packedSize = compressBound(bomb.size());
  std::vector<uint8_t> packed(packedSize);
  // packedSize goes in as the buffer's capacity and comes back as the length really written, hence
  // the resize.
  compress2(packed.data(), &packedSize, bomb.data(), bomb.size(), 9);
  packed.resize(packedSize);
  // The values follow the order in which SendConnect packs them: version, encryption flag, name,
  // number.
  std::vector<uint8_t> connectBody = Concat(
      {RawValue({0xEC, 0xAD, 0, 0, 0, 0, 0, 0}), RawValue({0}), RawValue({'p'}), RawValue({1, 0, 0, 0})});
  std::vector<uint8_t> badSignature = RawFrame(request::kConnect, connectBody);
  badSignature[3] ^= 0xFF;

  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
    uint16_t ReplyCode; // 0xFFFF: the connection closes without a reply
  };
  const Case cases[] = {
      {"wrong signature", badSignature, 0xFFFF},
      {"total below the header", RawHeader(20, 0, 0, 0), 0xFFFF},
      {"negative total", RawHeader(-8, 0, 0, 0), 0xFFFF},
      {"2 GiB total", RawHeader(INT32_MAX, 0, 0, 0), 0xFFFF},
      {"total above the cap", RawHeader((2 << 20) + 32, 0, 0, 0), 0xFFFF},
      {"body size past the frame",
       [] {
         // The total still describes an empty body, so only the patched body size contradicts it.
         auto bytes = RawFrame(request::kConnect, {});
         PutInt32(bytes.data() + frame::kBodySizeOffset, 4096);
         return bytes;
       }(),
       0xFFFF},
      {"negative body size",
       [] {
         auto bytes = RawFrame(request::kConnect, {});
         PutInt32(bytes.data() + frame::kBodySizeOffset, -1);
         return bytes;
       }(),
       0xFFFF},
      {"zlib bomb", RawFrame(request::kConnect, packed, 6), 0xFFFF},
      {"garbage that claims compression", RawFrame(request::kConnect, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 6),
       0xFFFF},
      {"connect with a value past the body",
       RawFrame(request::kConnect, Concat({RawValue({1, 2, 3, 4, 5, 6, 7, 8}), {0x10, 0, 0, 0}})),
       QORVAN_UNCOMPRESS},
      {"connect with a negative value length", RawFrame(request::kConnect, {0xFF, 0xFF, 0xFF, 0xFF}),
       QORVAN_UNCOMPRESS},
      {"connect with a version of the wrong width",
       RawFrame(request::kConnect, Concat({RawValue({1, 2, 3, 4}), RawValue({0})})), QORVAN_UNCOMPRESS},
      {"connect with an empty body", RawFrame(request::kConnect, {}), QORVAN_UNCOMPRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RawPeer peer(FServer->MainPort());
    ASSERT_TRUE(peer.SendBytes(c.Bytes));
    TFrameReader reply;
    if (c.ReplyCode == 0xFFFF) {
      // A single byte of reply would make ClosedByServer return false, so this also checks that
      // nothing was sent before the close.
      EXPECT_TRUE(peer.ClosedByServer());
    } else {
      ASSERT_TRUE(peer.ReadReply(reply));
      EXPECT_EQ(reply.Header().Code, c.ReplyCode);
    }
  }
  ExpectServed(*this);
}

TEST_F(HostilePeers, ASenderThatStopsMidFrameIsCutOffAtTheFrameDeadline) {
  FServer->Limits().FrameDeadlineMs = 300;
  // Nothing else would close the connection before the test gives up waiting: a close within that
  // time, however busy the machine, is the frame deadline's.
  FServer->Limits().LoginDeadlineMs = 4 * HangGuardMs();
  FServer->Limits().IdleTimeoutMs = 4 * HangGuardMs();
  RawPeer peer(FServer->MainPort());
  std::vector<uint8_t> header = RawHeader(4096, 0, 0, 4000);
  ASSERT_TRUE(peer.SendBytes(header));
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(peer.ClosedByServer(HangGuardMs()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(HangGuardMs()));
}

TEST_F(HostilePeers, FloodsAndSlowSendersDoNotKeepARealClientOut) {
  FServer->Limits().MaxPendingLogins = 64;
  FServer->Limits().LoginDeadlineMs = 20000;
  FServer->Limits().FrameDeadlineMs = 20000;
  size_t before = ResidentKiB();
  // 500 peers that connect and then dribble a frame one byte at a time.
  std::vector<std::unique_ptr<RawPeer>> slow;
  std::vector<uint8_t> header = RawHeader(1 << 20, 0, 0, (1 << 20) - 27);
  for (int i = 0; i < 500; ++i) {
    // Held in the vector so that the peers do not hang up themselves while the real client logs
    // in.
    slow.push_back(std::make_unique<RawPeer>(FServer->MainPort()));
    // One write per peer, of 1 to 20 bytes: i = 0 sends 1, i = 19 sends 20, i = 20 sends 1 again.
    // The result is ignored because the server may already have dropped the peer.
    if (slow.back()->Valid())
      slow.back()->Socket().WriteAll(header.data(), 1 + i % 20, 100);
  }
  EXPECT_TRUE(Eventually([&] { return FServer->PendingLoginCount() <= 64; }));
  ExpectServed(*this);
  // A flood of connections that come and go.
  for (int i = 0; i < 300; ++i) {
    RawPeer flood(FServer->MainPort());
    if (i % 2)
      flood.Reset();
  }
  ExpectServed(*this);
  EXPECT_LE(FServer->PendingLoginCount(), 64);
  slow.clear();
  // Memory stays bounded: no per-peer buffer grew to what the peers announced (500 x 1 MiB).
  EXPECT_LT(ResidentKiB(), before + 200 * 1024);
}

} // namespace server_hostile_peers_test
} // namespace qorvan::test
