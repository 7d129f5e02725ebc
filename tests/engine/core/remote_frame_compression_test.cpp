// Compressed frames: the bodies on the wire are exactly zlib's one-shot output for their level, message
// after message on one thread and on several, and the other end inflates them back.

#include "engine/core/remote_frame.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

namespace qorvan {
namespace remote_frame_compression_test {

// What a body packs to: zlib's one-shot compression at that level.
std::vector<uint8_t> OneShot(const std::vector<uint8_t>& body, int level) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, body.data(), static_cast<uLong>(body.size()), level), Z_OK);
  out.resize(size);
  return out;
}

struct Message {
  const char* Name;
  std::string Value; // packed once into the body
  uint8_t Session;   // the session's compression level
};

std::vector<Message> Messages() {
  std::string rows;
  for (int i = 0; i < 3000; ++i)
    rows += "Parafuso sextavado " + std::to_string(i * 37 % 1000) + ";";
  std::string noise(70000, '\0');
  uint32_t seed = 7;
  for (char& c : noise)
    c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return {
      {"small body at level 1", std::string(200, 'a') + "session parameters", 6},
      {"rows at level 6", rows, 6},
      {"incompressible bytes at level 6", noise, 6},
      {"rows at level 9", rows, 9},
      {"rows at level 1", rows, 1},
      {"a body of one 1,000-byte value at level 1", std::string(1000, '\xE9'), 1},
      {"rows again at level 6", rows.substr(0, 40000), 6},
  };
}

// Builds each message's frame, checks its body against the one-shot bytes and reads it back.
void CheckMessages(const std::vector<Message>& messages) {
  TFrameBuilder builder;
  TFrameReader reader;
  for (const Message& m : messages) {
    SCOPED_TRACE(m.Name);
    builder.Begin(40);
    builder.PackString(m.Value);
    const size_t plainSize = builder.BodySize();
    std::vector<uint8_t> plain(builder.Data() + frame::kHeaderSize,
                               builder.Data() + frame::kHeaderSize + plainSize);
    const uint8_t level = CompressionLevelFor(kEngineVersion, m.Session, plainSize);
    const TFrameHeader& header = builder.End(kEngineVersion, m.Session, nullptr);
    ASSERT_EQ(UsedCompressionLevel(header.Compression), level);
    const std::vector<uint8_t> expected = OneShot(plain, level);
    const std::vector<uint8_t> sent(builder.Data() + frame::kHeaderSize,
                                    builder.Data() + frame::kHeaderSize + header.BodySize);
    EXPECT_EQ(sent, expected);

    // The other end: the frame reader, and zlib's own one-shot inflation.
    reader.Prepare(std::vector<uint8_t>(builder.Data(), builder.Data() + builder.Size()), nullptr);
    EXPECT_EQ(reader.String(), m.Value);
    std::vector<uint8_t> inflated(plain.size());
    uLongf inflatedSize = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, sent.data(), static_cast<uLong>(sent.size())), Z_OK);
    EXPECT_EQ(inflated, plain);
  }
}

TEST(RemoteFrameCompression, BodiesAreZlibsOneShotBytesAndInflateBack) {
  DataEngine();
  const std::vector<Message> messages = Messages();
  CheckMessages(messages);
  // A stream that failed half-way leaves nothing behind for the next message.
  const std::vector<uint8_t> packed = DataEngine().Hooks().Compress(
      reinterpret_cast<const uint8_t*>(messages[1].Value.data()), messages[1].Value.size(), 6);
  try {
    DataEngine().Hooks().Decompress(packed.data(), packed.size() / 2);
    ADD_FAILURE() << "a cut stream inflated";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_UNCOMPRESS);
  }
  try {
    DataEngine().Hooks().Decompress(packed.data(), packed.size(), 10);
    ADD_FAILURE() << "a stream past the limit inflated";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_UNCOMPRESS);
  }
  CheckMessages(messages);

  // Threads compressing at once each give the same bytes.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { CheckMessages(messages); });
  for (std::thread& thread : threads)
    thread.join();
}

} // namespace remote_frame_compression_test
} // namespace qorvan
