#include "engine/runtime/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace qorvan {

// Test names show a width as its number of lanes.
void PrintTo(TMD5Lanes lanes, std::ostream* out) {
  *out << static_cast<int>(lanes) << " lanes";
}

namespace md5_test {

struct DigestCase {
  std::string text;
  const char* hex;
};

// RFC 1321's suite, plus lengths around the padding boundary (55 bytes fit one block, 56 to 63 spill
// the length into a second, 64 and 65 start a second block of their own).
const DigestCase kDigestCases[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
    {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
    {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
    {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
    {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
    {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
    {std::string(128, 'a'), "E510683B3F5FFE4093D021808BC6FF70"},
};

TEST(MD5, StandardDigestsInUpperCaseHex) {
  for (const DigestCase& c : kDigestCases) {
    SCOPED_TRACE("length " + std::to_string(c.text.size()));
    EXPECT_EQ(MD5DigestToHex(MD5String(c.text)), c.hex);
  }
}

// Feeding a message in pieces of every size must give the one-shot digest: this exercises the block
// buffer, the path that hashes full blocks from the caller's bytes, and the mixture of both.
TEST(MD5, PiecewiseUpdatesMatchOneShot) {
  std::string message;
  for (int i = 0; i < 200; ++i)
    message += static_cast<char>(i * 7 + 3);
  const TMD5Digest expected = MD5Buffer(message.data(), message.size());
  for (size_t piece = 1; piece <= 70; ++piece) {
    TMD5Context context;
    MD5Init(context);
    for (size_t at = 0; at < message.size(); at += piece)
      MD5Update(context, message.data() + at, std::min(piece, message.size() - at));
    TMD5Digest digest;
    MD5Final(digest, context);
    EXPECT_TRUE(SameMD5Digest(digest, expected)) << "piece " << piece;
  }
}

// A message that fits one block once padded is hashed without a context; each length up to two
// blocks and a bit gives the digest the context's Init, Update and Final give.
TEST(MD5, EveryLengthGivesTheDigestOfTheStreamingPath) {
  std::string message;
  for (int i = 0; i <= 130; ++i)
    message += static_cast<char>(i * 13 + 5);
  for (size_t length = 0; length <= 130; ++length) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, message.data(), length);
    TMD5Digest streamed;
    MD5Final(streamed, context);
    EXPECT_EQ(MD5DigestToHex(MD5Buffer(message.data(), length)), MD5DigestToHex(streamed))
        << "length " << length;
  }
}

// Keeps MD5Buffers to at most so many lanes while it lives.
class LaneCap {
public:
  explicit LaneCap(TMD5Lanes lanes) : FPrevious(CapMD5Lanes(lanes)) {}
  ~LaneCap() { CapMD5Lanes(FPrevious); }
  LaneCap(const LaneCap&) = delete;
  LaneCap& operator=(const LaneCap&) = delete;

private:
  TMD5Lanes FPrevious;
};

// Several messages at once give each one's own digest, whatever their lengths and however many:
// messages that pad to as many blocks (up to four, 247 bytes) four side by side, a lone one of its
// block count and longer ones the plain way.
TEST(MD5, SeveralMessagesAtOnceGiveEachItsOwnDigest) {
  const LaneCap fourLanes(TMD5Lanes::Four);
  std::string bytes;
  for (int i = 0; i < 320; ++i)
    bytes += static_cast<char>(i * 31 + 7);
  struct Batch {
    std::vector<size_t> lengths;
    uint64_t sideBySide;
  };
  const Batch batches[] = {
      {{}, 0},
      {{5}, 0},
      {{0, 55}, 2},
      {{1, 2, 3, 4}, 4},
      {{56, 64, 128}, 2 + 0},
      {{7, 56, 8, 9, 65, 10, 11, 12, 13}, 4 + 3 + 2},
      {{3, 3, 3, 3, 3, 3, 3, 3, 3}, 8},
      {{54, 55, 56, 0, 1, 63, 54}, 4 + 0 + 2},
      {{248, 247, 300, 184, 120, 183}, 2 + 2},
  };
  for (const Batch& batch : batches) {
    std::vector<TMD5Input> inputs;
    for (size_t i = 0; i < batch.lengths.size(); ++i)
      inputs.push_back({bytes.data() + i, batch.lengths[i]});
    std::vector<TMD5Digest> digests(inputs.size());
    const uint64_t before = MD5DigestsSideBySideOnThisThread();
    MD5Buffers(inputs.data(), inputs.size(), digests.data());
    EXPECT_EQ(MD5DigestsSideBySideOnThisThread() - before, batch.sideBySide);
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i) + " of " + std::to_string(batch.lengths[i]) + " bytes");
      EXPECT_EQ(MD5DigestToHex(digests[i]), MD5DigestToHex(MD5Buffer(inputs[i].Bytes, inputs[i].Count)));
    }
  }
  // The standard digests, four messages side by side.
  for (size_t first = 0; first + 4 <= 8; first += 4) {
    TMD5Input inputs[4];
    for (size_t i = 0; i < 4; ++i)
      inputs[i] = {kDigestCases[first + i].text.data(), kDigestCases[first + i].text.size()};
    TMD5Digest digests[4];
    MD5Buffers(inputs, 4, digests);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(MD5DigestToHex(digests[i]), kDigestCases[first + i].hex);
  }
}

// Every width this processor runs, up to its cap, gives every message of every set its own digest.
class MD5Widths : public testing::TestWithParam<TMD5Lanes> {
protected:
  void SetUp() override {
    if (GetParam() > MD5WidestLanes())
      GTEST_SKIP() << "the processor has no vectors of " << static_cast<int>(GetParam()) << " lanes";
    for (int i = 0; i < 600; ++i)
      FBytes += static_cast<char>(i * 31 + 7);
  }

  // Hashes messages of these lengths, each from its own unaligned start, at once, and compares each
  // digest with the plain one, and the count worked out side by side with what the grouping gives:
  // messages of one to four blocks once padded in groups of their block count, only a lone message
  // left over from a group's full vectors the plain way.
  void ExpectOwnDigests(const std::vector<size_t>& lengths) {
    const size_t lanes = static_cast<size_t>(GetParam());
    std::vector<TMD5Input> inputs;
    size_t ofBlocks[5] = {};
    for (size_t i = 0; i < lengths.size(); ++i) {
      inputs.push_back({FBytes.data() + (i * 5 + lengths.size()) % 16 + 1, lengths[i]});
      ++ofBlocks[std::min<size_t>((lengths[i] + 8) / 64, 4)];
    }
    uint64_t sideBySide = 0;
    for (size_t blocks = 0; blocks < 4; ++blocks)
      sideBySide += ofBlocks[blocks] - (ofBlocks[blocks] % lanes == 1 ? 1 : 0);
    std::vector<TMD5Digest> digests(inputs.size());
    const uint64_t before = MD5DigestsSideBySideOnThisThread();
    MD5Buffers(inputs.data(), inputs.size(), digests.data());
    EXPECT_EQ(MD5DigestsSideBySideOnThisThread() - before, sideBySide) << inputs.size() << " messages";
    for (size_t i = 0; i < inputs.size(); ++i)
      ASSERT_EQ(MD5DigestToHex(digests[i]), MD5DigestToHex(MD5Buffer(inputs[i].Bytes, inputs[i].Count)))
          << "message " << i << " of " << inputs.size() << ", " << inputs[i].Count << " bytes";
  }

  std::string FBytes;
};

// Sets of 0 to 40 messages fill whole vectors, leave a short last group for a narrower one or a lone
// message for the plain path; lengths of 0 to 260 bytes with those at the block edges come mixed.
TEST_P(MD5Widths, EveryMessageGetsItsOwnDigest) {
  const LaneCap cap(GetParam());
  const size_t kEdges[] = {55, 56, 119, 120, 183, 184, 247, 248};
  for (size_t count = 0; count <= 40; ++count) {
    std::vector<size_t> lengths;
    for (size_t i = 0; i < count; ++i)
      lengths.push_back(i % 3 == 1 ? kEdges[(i + count) % 8] : (i * 17 + count * 5) % 261);
    ExpectOwnDigests(lengths);
  }
}

// Every length from 0 to 260 bytes in one set, in an order that interleaves the block counts.
TEST_P(MD5Widths, EveryLengthInOneSet) {
  const LaneCap cap(GetParam());
  std::vector<size_t> lengths;
  for (size_t i = 0; i <= 260; ++i)
    lengths.push_back(i * 97 % 261);
  ExpectOwnDigests(lengths);
}

// The standard digests of one, two and three blocks, each group of one block count rotated through
// the lanes of full vectors.
TEST_P(MD5Widths, StandardDigestsInEveryLane) {
  const LaneCap cap(GetParam());
  const size_t lanes = static_cast<size_t>(GetParam());
  for (size_t blocks = 1; blocks <= 3; ++blocks) {
    std::vector<const DigestCase*> cases;
    for (const DigestCase& c : kDigestCases)
      if ((c.text.size() + 8) / 64 + 1 == blocks)
        cases.push_back(&c);
    ASSERT_FALSE(cases.empty());
    for (size_t shift = 0; shift < cases.size(); ++shift) {
      std::vector<TMD5Input> inputs;
      for (size_t lane = 0; lane < lanes; ++lane) {
        const std::string& text = cases[(lane + shift) % cases.size()]->text;
        inputs.push_back({text.data(), text.size()});
      }
      std::vector<TMD5Digest> digests(lanes);
      MD5Buffers(inputs.data(), lanes, digests.data());
      for (size_t lane = 0; lane < lanes; ++lane)
        EXPECT_EQ(MD5DigestToHex(digests[lane]), cases[(lane + shift) % cases.size()]->hex)
            << blocks << " blocks, lane " << lane;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, MD5Widths,
                         testing::Values(TMD5Lanes::Four, TMD5Lanes::Eight, TMD5Lanes::Sixteen),
                         [](const testing::TestParamInfo<TMD5Lanes>& info) {
                           return std::to_string(static_cast<int>(info.param));
                         });

TEST(MD5, FinalZeroesTheContextAndDigestsCompareByValue) {
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, "abc", 3);
  TMD5Digest digest;
  MD5Final(digest, context);
  const TMD5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
  EXPECT_TRUE(SameMD5Digest(digest, MD5String("abc")));
  EXPECT_FALSE(SameMD5Digest(digest, MD5String("abd")));
  // Byte 0 is the low byte of word A.
  EXPECT_EQ(digest.Bytes[0], 0x90);
  EXPECT_EQ(digest.Bytes[15], 0x72);
}

TEST(MD5, XorBytesWorksInPlace) {
  uint8_t a[3] = {0xF0, 0x0F, 0xAA};
  const uint8_t b[3] = {0xFF, 0xFF, 0xAA};
  XorBytes(a, b, a, 3);
  EXPECT_EQ(a[0], 0x0F);
  EXPECT_EQ(a[1], 0xF0);
  EXPECT_EQ(a[2], 0x00);
}

} // namespace md5_test
} // namespace qorvan
