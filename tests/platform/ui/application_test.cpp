#include "platform/ui/application.h"

#include "engine/runtime/large_regions.h"
#include "engine/runtime/speed_switches.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace platform {
namespace application_test {

// The test program runs a TApplication, as the application does: once the event loop has waited a
// while with no large region taken or given back, what the engine kept is given back.
TEST(Application, GivesTheEnginesKeptMemoryBackWhenIdle) {
  if (!qorvan::SpeedMechanismOn(qorvan::TSpeedMechanism::KeptMemory))
    GTEST_SKIP() << "kept memory switched off";
  {
    qorvan::TLargeBytes region = qorvan::NewLargeBytes(8 << 20);
    std::memset(region.get(), 0x5a, 8 << 20);
  }
  ASSERT_GE(qorvan::LargeRegionsKeptBytes(), size_t{8} << 20);
  const auto deadline =
      std::chrono::duration_cast<std::chrono::milliseconds>(6 * qorvan::kLargeRegionsIdleAfter);
  EXPECT_TRUE(QTest::qWaitFor([] { return qorvan::LargeRegionsKeptBytes() == 0; },
                              static_cast<int>(deadline.count())));
}

} // namespace application_test
} // namespace platform
