/*
 * Checks that a child process answers known and unknown commands, and that calling a killed one
 * throws.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qorvan::test {
namespace child_process_test {

TEST(ChildProcess, AnswersCommandsAndReportsUnknownOnes) {
  ChildProcess child;
  // Two blanks go in and one comes back.
  EXPECT_EQ(child.Call("echo a  b"), "a b");
  EXPECT_EQ(child.Call("nonsense"), "error unknown command nonsense");
  EXPECT_EQ(child.Finish(), 0);
}

TEST(ChildProcess, CallToAKilledChildFails) {
  ChildProcess child;
  child.Kill();
  EXPECT_THROW(child.Call("echo x"), std::runtime_error);
}

} // namespace child_process_test
} // namespace qorvan::test
