/*
 * Checks the frames that carry requests and replies: their sizes, the compression byte, the
 * enciphered part, the accepted signatures and the refusal of damaged input. Frames from the
 * builder (Begin, pack, End) go back through a reader's Prepare, so both ends are tested against
 * each other. For damaged input FrameOf writes the header by hand, so that it can disagree with
 * the body, and PrepareError turns the reader's exception into a code to compare.
 */
#include "engine/core/data_engine.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace qorvan {
namespace remote_frame_test {

TEST(RemoteFrame, HeaderSizeAndCompressionByteFollowTheRules) {
  struct Case {
    const char* Name;
    int64_t PeerVersion;
    uint8_t SessionLevel;
    size_t BodyValueBytes; // one packed value of this many bytes (body = 4 + n)
    uint8_t CompressionByte;
    bool Compressed;
  };
  // SIZE_MAX means that no value is packed at all, which differs from an empty value, whose length
  // word alone makes a body of 4 bytes. For the 4.43 peer the byte changes with the body size, 60
  // going with a plain body and 61 or 6 with a compressed one; the 4.10 peer gets 6 even for 10
  // bytes.
  const Case cases[] = {
      {"empty body", kEngineVersion, 0, SIZE_MAX, 0, false},
      {"level 6, 10-byte body, 4.43 peer", kEngineVersion, 6, 6, 60, false},
      {"level 6, 500-byte body, 4.43 peer", kEngineVersion, 6, 496, 61, true},
      {"level 6, 5000-byte body, 4.43 peer", kEngineVersion, 6, 4996, 6, true},
      {"level 6, 10-byte body, 4.10 peer", 41000, 6, 6, 6, true},
      {"level 6, 500-byte body, 4.10 peer", 41000, 6, 496, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFrameBuilder builder;
    builder.Begin(40);
    if (c.BodyValueBytes != SIZE_MAX)
      builder.PackString(std::string(c.BodyValueBytes, 'x'));
    TFrameHeader header = builder.End(c.PeerVersion, c.SessionLevel, nullptr);
    EXPECT_EQ(header.Compression, c.CompressionByte);
    EXPECT_EQ(header.TotalSize % 8, 0);
    EXPECT_EQ(header.TotalSize, FrameSizeFor(header.BodySize));
    if (c.BodyValueBytes == SIZE_MAX) {
      EXPECT_EQ(header.BodySize, 0);
      EXPECT_EQ(header.TotalSize, 32);
    }
    if (c.BodyValueBytes != SIZE_MAX) {
      // Uncompressed, the body is the packed value itself: its length word comes first.
      bool plainBody =
          GetInt32(builder.Data() + frame::kHeaderSize) == static_cast<int32_t>(c.BodyValueBytes);
      // A compressed body starts with zlib's own header bytes, so its first four bytes do not read
      // as the value's length.
      EXPECT_EQ(!plainBody, c.Compressed);
    }
    // The reader gives back the value, whatever the compression.
    TFrameReader reader;
    reader.Prepare(std::vector<uint8_t>(builder.Data(), builder.Data() + builder.Size()), nullptr);
    EXPECT_EQ(reader.Header().Code, 40);
    if (c.BodyValueBytes != SIZE_MAX) {
      EXPECT_EQ(reader.String(), std::string(c.BodyValueBytes, 'x'));
    }
    // The filler that rounds the frame up to a multiple of 8 must not count as body.
    EXPECT_EQ(reader.Remaining(), 0);
  }
}

TEST(RemoteFrame, AnEncipheredFrameKeepsSignatureSizeAndTheLastFourBytesPlain) {
  TMD5Digest key = MD5String("mirkandules");
  auto cipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
  TFrameBuilder plain, enciphered;
  plain.Begin(1);
  enciphered.Begin(1);
  plain.End(kEngineVersion, 0, nullptr);
  enciphered.End(kEngineVersion, 0, cipher.get());
  ASSERT_EQ(enciphered.Size(), 32u);
  // Bytes 0 to 19 stay plain, so a receiver can check the signature and learn the size before
  // deciphering. Of the 12 bytes after them, 20 to 27 change and 28 to 31 do not.
  EXPECT_TRUE(std::equal(plain.Data(), plain.Data() + 20, enciphered.Data()));
  EXPECT_FALSE(std::equal(plain.Data() + 20, plain.Data() + 28, enciphered.Data() + 20));
  EXPECT_TRUE(std::equal(plain.Data() + 28, plain.Data() + 32, enciphered.Data() + 28));
  TFrameReader reader;
  reader.Prepare(std::vector<uint8_t>(enciphered.Data(), enciphered.Data() + 32), cipher.get());
  EXPECT_EQ(reader.Header().Code, 1);
  EXPECT_EQ(reader.Header().BodySize, 0);
}

TEST(RemoteFrame, TheDefaultSignatureIsAcceptedAfterTheEnginesChanged) {
  std::string saved = DataEngine().Signature();
  DataEngine().SetSignature("another signature");
  EXPECT_TRUE(IsAcceptedSignature(MD5String("QORVAN_SIG").data()));
  EXPECT_TRUE(IsAcceptedSignature(MD5String("another signature").data()));
  EXPECT_FALSE(IsAcceptedSignature(MD5String("a third").data()));
  // The signature belongs to the engine that all tests share, so it is put back. The checks above
  // are EXPECTs, which carry on after a failure, so this line is still reached.
  DataEngine().SetSignature(saved);
}

// A bodySize of -2 means the real size of the body; -1 could not serve for that because a test
// passes it as a bad size. TotalSize follows the real body, so only the stated body size is wrong.
std::vector<uint8_t> FrameOf(std::vector<uint8_t> body, uint8_t compression = 0, int32_t bodySize = -2) {
  std::vector<uint8_t> bytes(frame::kHeaderSize);
  TFrameHeader header;
  header.Signature = DataEngine().SignatureDigest();
  header.BodySize = bodySize == -2 ? static_cast<int32_t>(body.size()) : bodySize;
  header.TotalSize = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(body.size())));
  header.Compression = compression;
  EncodeFrameHeader(header, bytes.data());
  bytes.insert(bytes.end(), body.begin(), body.end());
  // Fills the frame with zeros up to the rounded TotalSize.
  bytes.resize(static_cast<size_t>(header.TotalSize));
  return bytes;
}

// Returns the error code that Prepare raises, or 0 when the frame is accepted.
uint16_t PrepareError(std::vector<uint8_t> bytes, size_t cap = frame::kDefaultMaxFrameSize) {
  try {
    TFrameReader reader;
    reader.Prepare(std::move(bytes), nullptr, cap);
  } catch (const EQORVANEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

TEST(RemoteFrame, ReadersCheckEveryLengthAgainstWhatArrived) {
  // 4 MiB of one letter packs very small. The same frame is refused under a 1 MiB cap and accepted
  // under 8 MiB, so the cap applies to the inflated size and not just to the bytes that arrived.
  std::vector<uint8_t> big(4 << 20, 'A');
  uLongf packedSize = compressBound(big.size());
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, big.data(), big.size(), 9);
  packed.resize(packedSize);
  EXPECT_EQ(PrepareError(FrameOf({}, 0, 9)), QORVAN_UNCOMPRESS);           // body past the frame
  EXPECT_EQ(PrepareError(FrameOf({}, 0, -1)), QORVAN_UNCOMPRESS);          // negative body size
  EXPECT_EQ(PrepareError(FrameOf(packed, 9), 1 << 20), QORVAN_UNCOMPRESS); // inflates past the cap
  EXPECT_EQ(PrepareError(FrameOf(packed, 9), 8 << 20), 0);
  EXPECT_EQ(PrepareError({1, 2, 3}), QORVAN_UNCOMPRESS);

  struct Case {
    const char* Name;
    std::vector<uint8_t> Body;
  };
  // Each body should start with a length word, lowest byte first: {9, 0, 0, 0, 1, 2} claims 9
  // bytes where 2 follow, and four 0xFF bytes read as -1. 0x7FFFFFFF would overflow 32 bits if an
  // offset were added to it before the check.
  const Case cases[] = {
      {"no length", {}},
      {"short length", {4, 0}},
      {"negative length", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"length past the body", {9, 0, 0, 0, 1, 2}},
      {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 1}},
      {"a 4-byte value where 2 are expected", {4, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFrameReader reader;
    // These frames are sound as frames, so Prepare stays outside the try and the error has to come
    // from Word().
    reader.Prepare(FrameOf(c.Body), nullptr);
    try {
      reader.Word();
      ADD_FAILURE() << "no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_UNCOMPRESS);
    }
  }
}

} // namespace remote_frame_test
} // namespace qorvan
