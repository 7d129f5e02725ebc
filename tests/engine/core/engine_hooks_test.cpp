/*
 * Checks TEngineHooks both with its built-in behaviour and with callbacks installed by a host.
 * Each test builds its own hooks object, so a callback set in one test cannot reach another. The
 * tests separate three ways a failing callback ends: compression failures turn into engine error
 * codes, text filter failures fall back to the unfiltered result, and cipher and trigger
 * exceptions reach the caller unchanged. The last test adds a real session to watch its
 * inside-engine flag around a call; the others pass null sessions, which works because their
 * callbacks never touch them.
 */
#include "engine/core/engine_hooks.h"

#include "engine/core/data_session.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/md5.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qorvan {
namespace engine_hooks_test {

// Returns 0 when the action finishes without raising, so a comparison with a specific code also
// proves that something was thrown. An exception of another type is not caught here and fails the
// calling test.
uint16_t RaisedCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQORVANEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

TEST(EngineHooks, DefaultCipherWorksOnWholeBlocksAndResets) {
  TEngineHooks hooks;
  TMD5Digest key = MD5String("senha");
  auto data = hooks.CryptoInit(key.data(), key.Bytes.size());
  // Twelve bytes make one whole 8-byte block and a tail of 4, which must come through as plain
  // text.
  const std::vector<uint8_t> plain = {'M', 'a', 't', 'e', 'r', 'i', 'a', 'l', '0', '0', '4', '2'};

  std::vector<uint8_t> first = plain;
  hooks.Encrypt(*data, first.data(), first.size());
  EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 8),
            std::vector<uint8_t>(plain.begin(), plain.begin() + 8));
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 8, first.end()),
            std::vector<uint8_t>(plain.begin() + 8, plain.end()));
  // The same cipher data is used again. Equal output shows that the chaining state went back to
  // its start after the first call; if it carried over, the same text would encrypt differently
  // and the Decrypt below would not find its starting state.
  std::vector<uint8_t> second = plain;
  hooks.Encrypt(*data, second.data(), second.size());
  EXPECT_EQ(first, second);
  hooks.Decrypt(*data, second.data(), second.size());
  EXPECT_EQ(second, plain);

  // Seven bytes hold no whole block, so nothing changes.
  std::vector<uint8_t> shortBuffer(plain.begin(), plain.begin() + 7);
  hooks.Encrypt(*data, shortBuffer.data(), shortBuffer.size());
  EXPECT_EQ(shortBuffer, std::vector<uint8_t>(plain.begin(), plain.begin() + 7));

  // Two blocks of equal text differ in chaining mode.
  std::vector<uint8_t> twice(16, 'x');
  hooks.Encrypt(*data, twice.data(), twice.size());
  EXPECT_NE(std::vector<uint8_t>(twice.begin(), twice.begin() + 8),
            std::vector<uint8_t>(twice.begin() + 8, twice.end()));
}

TEST(EngineHooks, HostCipherIsUsedAndResetEvenWhenABlockFails) {
  // The init callback below makes this type, which is what makes the static_casts from TCryptoData
  // in the other callbacks valid.
  struct Counter : TCryptoData {
    int Blocks = 0, Resets = 0;
  };
  TEngineHooks hooks;
  hooks.SetCryptoInitCallback([](const uint8_t*, size_t) { return std::make_unique<Counter>(); });
  hooks.SetEncryptBlockCallback([](TCryptoData& data, uint8_t* block) {
    auto& counter = static_cast<Counter&>(data);
    // The count goes up before the block is touched, so the second block throws while still
    // unmodified.
    if (++counter.Blocks == 2)
      throw std::runtime_error("cipher failed");
    block[0] ^= 0xFF;
  });
  hooks.SetCryptoResetCallback([](TCryptoData& data) { ++static_cast<Counter&>(data).Resets; });
  auto data = hooks.CryptoInit(nullptr, 0);
  auto& counter = static_cast<Counter&>(*data);
  // 24 bytes are three blocks: the first is changed to 0xFF, the second throws and the third is
  // never reached. The buffer is worked on in place and not rolled back, so byte 0 keeps its
  // change while byte 8 is still 0. The reset must run on this path too, or the next call would
  // start from a half-used chaining state.
  std::vector<uint8_t> buffer(24, 0);
  EXPECT_THROW(hooks.Encrypt(*data, buffer.data(), buffer.size()), std::runtime_error);
  EXPECT_EQ(counter.Resets, 1);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[8], 0);
}

TEST(EngineHooks, ZlibCompressionRoundTripsAndRefusesBadStreams) {
  TEngineHooks hooks;
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "Parafuso sextavado " + std::to_string(i) + ";";
  auto in = reinterpret_cast<const uint8_t*>(text.data());
  std::vector<uint8_t> packed = hooks.Compress(in, text.size(), 6);
  // Stops the test here if the result is too short, because packed[0] is read below.
  ASSERT_GT(packed.size(), 2u);
  EXPECT_LT(packed.size(), text.size());
  EXPECT_EQ(packed[0], 0x78); // a zlib stream header
  std::vector<uint8_t> unpacked = hooks.Decompress(packed.data(), packed.size());
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);

  // Pointer and size come from two separate calls, which agree because the same input and level
  // give the same stream. Both temporaries live until the full expression ends, so the pointer is
  // still valid inside Decompress.
  std::vector<uint8_t> empty =
      hooks.Decompress(hooks.Compress(in, 0, 9).data(), hooks.Compress(in, 0, 9).size());
  EXPECT_TRUE(empty.empty());

  // zlib levels end at 9, so 10 is refused.
  EXPECT_EQ(RaisedCode([&] { hooks.Compress(in, text.size(), 10); }), QORVAN_COMPRESS);
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(packed.data(), packed.size() / 2); }), QORVAN_UNCOMPRESS);
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(garbage, sizeof garbage); }), QORVAN_UNCOMPRESS);
  // Zero bytes of input are an error, unlike the valid stream above that unpacks to nothing.
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(garbage, 0); }), QORVAN_UNCOMPRESS);
}

TEST(EngineHooks, DecompressRefusesOutputPastTheCallersLimit) {
  TEngineHooks hooks;
  const std::vector<uint8_t> zeros(100000, 0);
  const std::vector<uint8_t> packed = hooks.Compress(zeros.data(), zeros.size(), 9);
  // The limit is inclusive: 100000 bytes fit a limit of 100000 and fail at 99999.
  EXPECT_EQ(hooks.Decompress(packed.data(), packed.size(), zeros.size()).size(), zeros.size());
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(packed.data(), packed.size(), zeros.size() - 1); }),
            QORVAN_UNCOMPRESS);
  // The limit also binds a host's callback. This one returns ten bytes whatever it is given, so 10
  // passes and 9 is refused.
  hooks.SetDecompressCallback([](const uint8_t*, size_t) { return std::vector<uint8_t>(10, 1); });
  EXPECT_EQ(hooks.Decompress(packed.data(), packed.size(), 10).size(), 10u);
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(packed.data(), packed.size(), 9); }), QORVAN_UNCOMPRESS);
}

TEST(EngineHooks, HostCompressionFailuresBecomeEngineErrors) {
  TEngineHooks hooks;
  hooks.SetCompressCallback(
      [](const uint8_t* in, size_t n, int) { return std::vector<uint8_t>(in, in + n); });
  // Throws an int, so a handler for std::exception alone would let it escape instead of turning it
  // into QORVAN_UNCOMPRESS.
  hooks.SetDecompressCallback([](const uint8_t*, size_t) -> std::vector<uint8_t> { throw 42; });
  const uint8_t data[] = {9, 8, 7};
  EXPECT_EQ(hooks.Compress(data, 3, 1), std::vector<uint8_t>(data, data + 3));
  EXPECT_EQ(RaisedCode([&] { hooks.Decompress(data, 3); }), QORVAN_UNCOMPRESS);
  hooks.SetCompressCallback(
      [](const uint8_t*, size_t, int) -> std::vector<uint8_t> { throw std::runtime_error("no"); });
  EXPECT_EQ(RaisedCode([&] { hooks.Compress(data, 3, 1); }), QORVAN_COMPRESS);
}

TEST(EngineHooks, FullTextFiltersFallBackWhenAbsentOrFailing) {
  TEngineHooks hooks;
  // Starts false so that the true below must have been written by the call.
  bool include = false;
  hooks.TextIndexTokenFilter("T", "F", "word", include);
  EXPECT_TRUE(include);
  EXPECT_EQ(hooks.TextIndexFilter("T", "F", "<b>texto</b>"), "<b>texto</b>");

  hooks.SetTextIndexFilterCallback([](const std::string& table, const std::string&, std::string& text) {
    if (table == "bad")
      throw std::runtime_error("filter failed");
    text = "texto";
  });
  hooks.SetTextIndexTokenFilterCallback(
      [](const std::string&, const std::string&, const std::string& token, bool& keep) {
        if (token == "boom")
          throw std::runtime_error("token filter failed");
        keep = token != "the";
      });
  EXPECT_EQ(hooks.TextIndexFilter("T", "F", "<b>texto</b>"), "texto");
  EXPECT_EQ(hooks.TextIndexFilter("bad", "F", "<b>texto</b>"), "<b>texto</b>");
  hooks.TextIndexTokenFilter("T", "F", "the", include);
  EXPECT_FALSE(include);
  // include is still false from the token before, so true here comes from the fallback: a token
  // whose filter fails is indexed rather than lost.
  hooks.TextIndexTokenFilter("T", "F", "boom", include);
  EXPECT_TRUE(include);
}

TEST(EngineHooks, CallsWithoutHooksDoNothingAndHookErrorsPassThrough) {
  TEngineHooks hooks;
  // Filled beforehand to show that a call with no callback empties the result instead of leaving
  // old bytes in it.
  std::vector<uint8_t> result = {1, 2, 3};
  hooks.CustomFunction("F", 0, nullptr, nullptr, 1, 0, result);
  EXPECT_TRUE(result.empty());
  // Without an error callback the caller's own response must survive, so it starts at a
  // recognisable value.
  uint8_t response = 7;
  hooks.Error(0, nullptr, nullptr, nullptr, 1, nullptr, std::runtime_error("x"), response);
  EXPECT_EQ(response, 7);
  hooks.Trigger(0, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
  hooks.TransactionTrigger(0, nullptr, nullptr, {});
  hooks.SQLTrigger(nullptr, nullptr, 1, "SELECT 1", 0, 0);

  hooks.SetCustomFunctionCallback([](const std::string& name, uint16_t, const TFieldDefinition*,
                                     const uint8_t*, uint8_t, uint8_t,
                                     std::vector<uint8_t>& out) { out.assign(name.begin(), name.end()); });
  hooks.CustomFunction("Dobro", 0, nullptr, nullptr, 1, 0, result);
  EXPECT_EQ(std::string(result.begin(), result.end()), "Dobro");

  hooks.SetErrorCallback([](uint8_t, TDataSession*, TDataDirectory*, TDataCursor*, int32_t, uint8_t*,
                            const std::exception&, uint8_t& answer) { answer = 2; });
  hooks.Error(1, nullptr, nullptr, nullptr, 1, nullptr, std::runtime_error("x"), response);
  EXPECT_EQ(response, 2);

  std::vector<std::string> seenTables;
  hooks.SetTransactionTriggerCallback([&](uint8_t, TDataSession*, TDataDirectory*,
                                          const std::vector<std::string>& tables) { seenTables = tables; });
  hooks.TransactionTrigger(0, nullptr, nullptr, {"Materiais", "Grupos"});
  EXPECT_EQ(seenTables, (std::vector<std::string>{"Materiais", "Grupos"}));

  hooks.SetTriggerCallback([](uint8_t, TDataSession*, TDataDirectory*, TDataCursor*, int32_t, uint8_t*,
                              const uint8_t*) { throw std::runtime_error("trigger refused"); });
  EXPECT_THROW(hooks.Trigger(0, nullptr, nullptr, nullptr, 1, nullptr, nullptr), std::runtime_error);
  hooks.SetSQLTriggerCallback([](TDataSession*, TDataDirectory*, uint8_t, const std::string&, double,
                                 int32_t) { throw std::runtime_error("sql trigger refused"); });
  EXPECT_THROW(hooks.SQLTrigger(nullptr, nullptr, 1, "SELECT 1", 0, 0), std::runtime_error);
}

TEST(EngineHooks, HooksRunWithTheSessionInsideTheEngine) {
  TEngineHooks hooks;
  TDataSession session;
  bool insideDuringCall = false;
  hooks.SetTriggerCallback([&](uint8_t, TDataSession* s, TDataDirectory*, TDataCursor*, int32_t, uint8_t*,
                               const uint8_t*) { insideDuringCall = s->InsideEngine(); });
  hooks.Trigger(0, &session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(insideDuringCall);
  EXPECT_FALSE(session.InsideEngine());

  hooks.SetSQLTriggerCallback(
      [&](TDataSession* s, TDataDirectory*, uint8_t, const std::string&, double, int32_t) {
        insideDuringCall = s->InsideEngine();
        throw std::runtime_error("refused");
      });
  // The first trigger left this true; without clearing it, the check below would pass even if the
  // SQL hook never ran.
  insideDuringCall = false;
  EXPECT_THROW(hooks.SQLTrigger(&session, nullptr, 1, "DELETE FROM T", 0, 0), std::runtime_error);
  EXPECT_TRUE(insideDuringCall);
  EXPECT_FALSE(session.InsideEngine()) << "cleared after a failing hook";

  // The call must put back the flag's earlier value, not simply clear it, or a nested hook would
  // mark the outer engine call as finished.
  session.SetInsideEngine(true);
  hooks.Trigger(0, &session, nullptr, nullptr, 1, nullptr, nullptr);
  EXPECT_TRUE(session.InsideEngine()) << "a session already inside stays inside";
  // Cleared by hand, since the hook call kept it set and the last check needs to start from false.
  session.SetInsideEngine(false);

  TEngineHooks none;
  none.TransactionTrigger(0, &session, nullptr, {});
  EXPECT_FALSE(session.InsideEngine());
}

} // namespace engine_hooks_test
} // namespace qorvan
