/*
 * Checks the engine object, which holds process-level settings, and the lock layout computed for
 * small and large files. Most cases use an engine of their own and take it through setting,
 * Initialize and Reset, checking that a start fixes the settings, that a failed start leaves
 * nothing behind and that Reset undoes a good one. Server factory and last error are shared by the
 * whole process, so cases touching them reach beyond their local engine.
 */
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/storage/lock_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qorvan {
namespace data_engine_test {

// The lock bytes are counted down from the highest offset. For small files 4,294,967,295 less the
// file lock range of 65,535 gives TransLockByte, 4,294,901,760, and less 4,096 more gives
// 4,294,897,664 for the read and write locks. SemaphoreLockByte lies one record range below the
// top: 4,294,967,295 - 200,000,000 = 4,094,967,295, still above the largest file, so locks do not
// fall on data. Large files follow the same steps down from INT64_MAX.
TEST(LockLayout, LimitsAndRangesForBothFileSizes) {
  TLockLayout small = ComputeLockLayout(false);
  EXPECT_EQ(small.MaximumFileSize, 4'000'000'000);
  EXPECT_EQ(small.MaximumNumRecords, 200'000'000);
  EXPECT_EQ(small.FileLockByte, 4'294'967'295);
  EXPECT_EQ(small.RecordLockByte, 4'294'967'295);
  EXPECT_EQ(small.TransLockByte, 4'294'901'760);
  EXPECT_EQ(small.ReadLockByte, 4'294'897'664);
  EXPECT_EQ(small.WriteLockByte, 4'294'897'664);
  EXPECT_EQ(small.TransWriteLockByte, 4'294'897'664);
  EXPECT_EQ(small.SemaphoreLockByte, 4'094'967'295);
  EXPECT_EQ(small.RecordLockRange, 200'000'000);
  // This is the product of the two ranges above it in the layout, 65,535 * 4,096, and is the same
  // for both file sizes.
  EXPECT_EQ(small.TransWriteLockRange, 268'431'360);
  EXPECT_EQ(small.FileLockRange, 65'535);
  EXPECT_EQ(small.ReadLockRange, 65'535);
  EXPECT_EQ(small.WriteLockRange, 65'535);
  EXPECT_EQ(small.TransLockRange, 4'096);
  EXPECT_EQ(small.SemaphoreLockRange, 1'024);

  TLockLayout large = ComputeLockLayout(true);
  EXPECT_EQ(large.MaximumFileSize, 128'000'000'000);
  EXPECT_EQ(large.MaximumNumRecords, 1'000'000'000);
  EXPECT_EQ(large.FileLockByte, INT64_MAX);
  EXPECT_EQ(large.TransLockByte, 9'223'372'036'854'710'272);
  EXPECT_EQ(large.ReadLockByte, 9'223'372'036'854'706'176);
  EXPECT_EQ(large.TransWriteLockByte, 9'223'372'036'854'706'176);
  EXPECT_EQ(large.SemaphoreLockByte, 9'223'372'035'854'775'807);
  EXPECT_EQ(large.TransWriteLockRange, 268'431'360);
}

// Files check their growth against FileLimits() on every new block: it must follow the layout the
// engine gives in every state, before, during and after a start with either large-file setting.
TEST(DataEngine, FileLimitsFollowTheLayoutThroughStartsAndSettingChanges) {
  TDataEngine engine;
  // Compares both ways of asking, FileLimits() and FileLockLayout(), since they must agree at
  // every step.
  const auto expectLimits = [&](int64_t fileSize, int32_t records) {
    const TFileLimits limits = engine.FileLimits();
    EXPECT_EQ(limits.MaximumFileSize, fileSize);
    EXPECT_EQ(limits.MaximumNumRecords, records);
    EXPECT_EQ(engine.FileLockLayout().MaximumFileSize, fileSize);
    EXPECT_EQ(engine.FileLockLayout().MaximumNumRecords, records);
  };
  expectLimits(4'000'000'000, 200'000'000);
  engine.LargeFileSupport = true; // before a start the setting holds at once
  expectLimits(128'000'000'000, 1'000'000'000);
  engine.Initialize("qorvan.lck");
  engine.LargeFileSupport = false; // a started engine keeps the layout it started with
  expectLimits(128'000'000'000, 1'000'000'000);
  // The reset drops the layout kept from the start, so the setting changed to false in the
  // meantime takes effect now.
  engine.Reset();
  expectLimits(4'000'000'000, 200'000'000);
  engine.Initialize("qorvan.lck");
  engine.LargeFileSupport = true;
  expectLimits(4'000'000'000, 200'000'000);
  engine.Reset();
}

TEST(DataEngine, InitializeAppliesSettingsAndResetUndoesIt) {
  TDataEngine engine;
  EXPECT_FALSE(engine.Initialized());
  EXPECT_EQ(engine.LockFileName, "qorvan.lck");
  EXPECT_EQ(engine.BuiltInPassword.Reveal(), "mirkandules");
  EXPECT_EQ(MD5DigestToHex(engine.SignatureDigest()), MD5DigestToHex(MD5String("QORVAN_SIG")));
  engine.SetSignature("OTHER_SIG");
  EXPECT_EQ(MD5DigestToHex(engine.SignatureDigest()), MD5DigestToHex(MD5String("OTHER_SIG")));

  engine.LargeFileSupport = true;
  engine.Initialize("estoque.lck");
  EXPECT_TRUE(engine.Initialized());
  EXPECT_EQ(engine.LockFileName, "estoque.lck");
  EXPECT_EQ(engine.MaximumNumRecords(), 1'000'000'000);
  EXPECT_EQ(engine.LockLayout().SemaphoreLockByte, 9'223'372'035'854'775'807);
  EXPECT_GT(engine.LocaleList().Count(), 1u);
  EXPECT_EQ(engine.Server(), nullptr);

  engine.Reset();
  // After a reset the engine can be started again under another lock file name, and the locale
  // list, emptied here, is built anew.
  EXPECT_FALSE(engine.Initialized());
  EXPECT_EQ(engine.LocaleList().Count(), 0u);
  engine.Initialize("qorvan.lck");
  EXPECT_EQ(engine.LocaleList().ConvertIDToLocaleConstant(0), "ANSI Standard");
  int plainLocales = 0; // a second start must not list the plain-byte locale twice
  // Adds the result of the comparison, 1 or 0, so the sum is the number of entries with ID 0.
  for (size_t i = 0; i < engine.LocaleList().Count(); ++i)
    plainLocales += engine.LocaleList()[i].ID == 0;
  EXPECT_EQ(plainLocales, 1);
}

// Stands in for a real server and counts its living instances through a pointer to the test's own
// counter, which makes it visible when the engine frees it. The counter has to outlive the server.
class FakeServer : public TDataServerBase {
public:
  explicit FakeServer(const TServerSettings& settings, int* alive) : FName(settings.Name), FAlive(alive) {
    ++*FAlive;
  }
  ~FakeServer() override { --*FAlive; }
  const std::string& Name() const override { return FName; }
  void StartAdminServer() override {}
  void StopAdminServer() override {}
  void StartMainServer() override {}
  void StopMainServer() override {}

private:
  std::string FName;
  int* FAlive;
};

TEST(DataEngine, ServerModeNeedsARegisteredServer) {
  TDataEngine engine;
  engine.IsServer = true;
  // The factory is registered for the process, not for this engine. An empty one clears whatever
  // was there, so a start in server mode has nothing to create a server with.
  RegisterDataServerFactory({});
  EXPECT_THROW(engine.Initialize("qorvan.lck"), std::runtime_error);
  EXPECT_FALSE(engine.Initialized());
  // The locale list shows that the failed start was undone as a whole and did not stop halfway.
  EXPECT_EQ(engine.LocaleList().Count(), 0u);

  int alive = 0;
  TServerSettings seen;
  // The factory writes to the locals seen and alive, so it is unregistered before they go out of
  // scope.
  RegisterDataServerFactory([&](const TServerSettings& settings) {
    seen = settings;
    return std::make_unique<FakeServer>(settings, &alive);
  });
  TServerSettings settings;
  settings.Name = "SRV";
  settings.MainPort = 12005;
  settings.ConfigPassword = TSecretText("secret");
  engine.Initialize("qorvan.lck", settings);
  ASSERT_NE(engine.Server(), nullptr);
  EXPECT_EQ(engine.Server()->Name(), "SRV");
  EXPECT_EQ(seen.MainPort, 12005);
  EXPECT_EQ(seen.ConfigPassword.Reveal(), "secret");
  EXPECT_EQ(alive, 1);
  // The engine owns the server it got from the factory, and Reset destroys it: alive goes from 1
  // back to 0.
  engine.Reset();
  EXPECT_EQ(alive, 0);
  RegisterDataServerFactory({});
}

TEST(DataEngine, CustomFunctionsComeFromTheHookAtInitialize) {
  TDataEngine engine;
  int calls = 0;
  engine.Hooks().SetGetCustomFunctionsCallback([&] {
    ++calls;
    // More definitions than the engine takes: of the 1100 the first 1023 are kept and the rest
    // dropped without an error.
    std::vector<TFunctionDefinition> definitions(1100);
    definitions[0].FunctionName = "Saldo";
    definitions[1].FunctionName = "CustoMedio";
    definitions[1].ParamCount = 2;
    return definitions;
  });
  EXPECT_EQ(engine.Hooks().FunctionCount(), 0);
  engine.Initialize("qorvan.lck");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine.Hooks().FunctionCount(), 1023);
  // Positions start at 1, so definitions[0] is found at 1 and the last one kept at 1023. Outside
  // that range the result is null, not an exception.
  EXPECT_EQ(engine.Hooks().GetFunctionDefinitionByPos(0), nullptr);
  EXPECT_EQ(engine.Hooks().GetFunctionDefinitionByPos(1)->FunctionName, "Saldo");
  EXPECT_NE(engine.Hooks().GetFunctionDefinitionByPos(1023), nullptr);
  EXPECT_EQ(engine.Hooks().GetFunctionDefinitionByPos(1024), nullptr);
  // The lookup ignores case but needs the whole name, so "Custo" does not find CustoMedio.
  const TFunctionDefinition* found = engine.Hooks().GetFunctionDefinitionByName("CUSTOMEDIO");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ParamCount, 2);
  EXPECT_EQ(engine.Hooks().GetFunctionDefinitionByName("Custo"), nullptr);
  engine.Reset();
  EXPECT_EQ(engine.Hooks().FunctionCount(), 0);
}

TEST(DataEngine, FailedFunctionHookLeavesTheEngineOff) {
  TDataEngine engine;
  engine.Hooks().SetGetCustomFunctionsCallback(
      []() -> std::vector<TFunctionDefinition> { throw std::runtime_error("host failed"); });
  // The host's exception reaches the caller unchanged, and the start is undone before it gets
  // there.
  EXPECT_THROW(engine.Initialize("qorvan.lck"), std::runtime_error);
  EXPECT_FALSE(engine.Initialized());
  EXPECT_EQ(engine.LocaleList().Count(), 0u);
}

TEST(DataEngine, OwnsItsSessions) {
  TDataEngine engine;
  TDataSession& first = engine.StartDataSession();
  TDataSession& second = engine.StartDataSession();
  EXPECT_NE(&first, &second);
  EXPECT_EQ(engine.DataSessionCount(), 2u);
  // This session was not started by the engine. Closing it through the engine must do nothing,
  // since the engine would otherwise free an object living on the stack.
  TDataSession stranger;
  engine.CloseDataSession(&stranger);
  engine.CloseDataSession(nullptr);
  EXPECT_EQ(engine.DataSessionCount(), 2u);
  // Frees the session, so first must not be used afterwards. The one still open is closed by
  // Reset.
  engine.CloseDataSession(&first);
  EXPECT_EQ(engine.DataSessionCount(), 1u);
  engine.Reset();
  EXPECT_EQ(engine.DataSessionCount(), 0u);
}

TEST(DataEngine, TableVersions) {
  const char* names[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  // A version is an index from 0 to 6 into the names. Anything above gives an empty string,
  // checked just past the end with 7 and at the top of the type with 255.
  for (uint8_t v = 0; v < 7; ++v) {
    EXPECT_TRUE(TDataEngine::ValidVersion(v));
    EXPECT_EQ(TDataEngine::VersionToStr(v), names[v]);
  }
  for (uint8_t v : {7, 255}) {
    EXPECT_FALSE(TDataEngine::ValidVersion(v));
    EXPECT_EQ(TDataEngine::VersionToStr(v), "");
  }
}

TEST(DataEngine, LastErrorIsTheRaisedOne) {
  TErrorContext context;
  context.TableName = "T01";
  // The number and context are stored in the process-wide engine before the exception leaves, so
  // they can still be read after it has been caught.
  EXPECT_THROW(RaiseError(8710, context), EQORVANEngineError);
  EXPECT_EQ(DataEngine().LastErrorNumber(), 8710);
  EXPECT_EQ(DataEngine().LastErrorContext().TableName, "T01");
  EXPECT_EQ(&DataEngine(), &DataEngine());
}

TEST(LocaleSettings, EngineSwitchesAndRestoresTheProcessFormats) {
  TDataEngine engine;
  // The formats belong to the whole process, so the lock is held from before they are read until
  // they are restored. Unlocking earlier would let other users of the lock see the switched
  // formats.
  engine.LockLocaleSettings();
  TLocaleSettings saved;
  engine.GetLocaleSettings(saved);
  engine.SetLocaleSettings(GetDefaultLocaleSettings(0));
  TLocaleSettings current;
  engine.GetLocaleSettings(current);
  EXPECT_EQ(current.ShortDateFormat, "yyyy-mm-dd");
  engine.SetLocaleSettings(saved);
  engine.UnlockLocaleSettings();
  engine.GetLocaleSettings(current);
  EXPECT_EQ(current, saved);
}

} // namespace data_engine_test
} // namespace qorvan
