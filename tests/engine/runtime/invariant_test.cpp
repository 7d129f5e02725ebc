// A broken invariant ends the process with its name and place in the debug build; the checks cost
// nothing in the release build; a best-effort cleanup runs and keeps its failure to itself.

#include "engine/runtime/best_effort.h"
#include "engine/runtime/invariant.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace invariant_test {

int CountedCheck(int& evaluated) {
  ++evaluated;
  return evaluated;
}

} // namespace invariant_test

namespace qorvan {

TEST(InvariantTest, BrokenInvariantAbortsNamingItsPlace) {
#if QORVAN_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int held = 0;
  EXPECT_DEATH(QORVAN_INVARIANT(held > 0, "a buffer given back is held"),
               "QORVAN invariant broken: a buffer given back is held \\(.*invariant_test\\.cpp:[0-9]+\\)");
  // A check that holds does nothing.
  held = 1;
  QORVAN_INVARIANT(held > 0, "a buffer given back is held");
#else
  GTEST_SKIP() << "invariants are compiled out of this build";
#endif
}

TEST(InvariantTest, ConditionIsEvaluatedOnlyWhenChecked) {
  int evaluated = 0;
  QORVAN_INVARIANT(invariant_test::CountedCheck(evaluated) > 0, "counted");
#if QORVAN_CHECK_INVARIANTS
  EXPECT_EQ(evaluated, 1);
#else
  EXPECT_EQ(evaluated, 0);
#endif
}

TEST(InvariantTest, BestEffortCleanupRunsAndSwallowsItsFailure) {
  int runs = 0;
  BestEffortCleanup([&] { ++runs; });
  EXPECT_NO_THROW(BestEffortCleanup([&] {
    ++runs;
    throw std::runtime_error("unlock failed");
  }));
  EXPECT_NO_THROW(BestEffortCleanup([&] {
    ++runs;
    throw 42; // not even an std::exception
  }));
  EXPECT_EQ(runs, 3);
}

} // namespace qorvan
